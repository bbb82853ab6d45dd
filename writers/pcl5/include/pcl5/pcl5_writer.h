// The PCL5 writer: a PJL-framed PCL job per print job, the page set-up and the overlay macro in
// PCL, every line and box in HP-GL/2 (300-dpi user units, y downward). Linked by pcl5out.
#pragma once
#include <string>

#include "engine/writer.h"

namespace pcl5 {

// The writer's operation table for the engine's slots.
const engine::WriterOps& Pcl5WriterOps();
// Back to the state of a freshly loaded library (settings unread, PCL mode).
void ResetPcl5Writer();

// The PCL paper source of a tray number (the [PCL5] PaperDev map; 7, automatic, where unset).
int GetPaperSourcePCL5(int tray);
// The PCL page size code of a paper number (A4's for numbers outside the table).
int PageSizeCodePCL5(int paper);

// HP-GL/2 drawing in 300-dpi user units (the routines the page's lines and boxes go through).
void DrawLineHPGL2(int x1, int y1, int x2, int y2, int pattern, int width, int unit);
void RectangleHPGL2(int x, int y, int width, int height, int pattern, int grey, int corner_kind,
                    int corners, int radius, int frame, int frame_pattern, int frame_width,
                    int unit);
void ChoicePattern(int pattern, int grey);
void FillTypeHPGL2(int type, int option1, int option2);
void SetLineTypeHPGL2(int pattern);
void SetPenWidthHPGL2(int width, int unit);
// ESC %0B / ESC %0A, each only when the mode changes.
void EnterHPGL2();
void LeaveHPGL2();
bool InHPGL2();

}  // namespace pcl5
