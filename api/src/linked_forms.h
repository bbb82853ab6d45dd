// Linked forms of the field calls: the data saved for a linked form and its clearing
// (page_calls.cc).
#pragma once
#include <string>

namespace printapi {

void LinkFormSaveDataClear();
void LinkFormDataSave(int handle, const std::string& form);

}  // namespace printapi
