// The bodies of the five exports, shared by both builds: each build's exports file selects
// its number model at load and forwards here. Nothing C++ leaves these functions.
#pragma once
#include "calc/fcl.h"

namespace fcl {

uint16_t ExportCompile(FclCallback callback, void* context, const char* text, unsigned char* code,
                       uint16_t* length);
uint16_t ExportExecute(FclCallback callback, void* context, const unsigned char* code,
                       unsigned char* result);
void ExportInit(int* function);
int ExportDebug(int flag);

// The preset of FCLCOMPILE: the empty text constant.
void PresetCode(unsigned char* code, uint16_t* length);

}  // namespace fcl
