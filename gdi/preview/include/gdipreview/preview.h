// The preview's side of gdiout's job: what STD_End and the job end do on screen output. The
// GDI writer calls these; everything of the preview (page store, print marks, the window)
// lives behind them.
#pragma once
#include <string>

namespace preview {

// STD_Init on screen output: the resolution (dots per inch) the page is drawn at, the zoom
// step's (a job that starts a new preview starts at its first step).
int ScreenResolution();
// The room of the screen the page's content may fill at the preview's first showing, in
// pixels: the screen less the window's frame, caption and top row.
void PreviewRoom(int* width, int* height);
// Page_Out on screen output: the page is drawn for the window (nothing for a page stored
// without being shown). 0.
int StartPageOut();

// STD_End on screen output: with [Emulate] DispToScreen False the page is stored without
// being shown (status 80, the link-field pass, with MultiPage appended to the page store);
// otherwise the page is shown.
void ScreenPageEnd();
// The job end (Start_End_Signal 1): the page store and the colour file are closed and
// deleted, unless the status is 77 (the print API replays the job and reads them).
void ScreenJobEnd();
// Pages stored in this job (the page store's count).
int StoredPages();

// The printing-in-progress window of printer and fax-image output ([Emulate] UseAbortDoc;
// [Emulate] PrintDlgName "DIALOG_2" or the small "DIALOG_3", ImagePrintTitle): opened by the
// job start with the form file and the device, its page label set per page ("%d ﾍﾟｰｼﾞ目"),
// its events handled by the abort procedure; its cancel button sets the writer's cancel flag.
// Nothing without a display.
void OpenPrintingWindow(const std::string& form, const std::string& device, bool fax);
void PrintingWindowPage(int page);
void PumpPrintingWindow();
void ClosePrintingWindow();

}  // namespace preview
