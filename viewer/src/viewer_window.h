// EmfViewerDialog: the modal viewer window over the GTK layer. It owns a private temporary
// folder (0700) in which its reader puts the page files, shows the current page rendered
// into an off-screen surface at the current zoom, and prints through print_pages.
#pragma once
#include <cairo.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "emf_reader.h"
#include "platform/window.h"

namespace emfv {

class EmfViewerDialog {
 public:
  EmfViewerDialog(const std::string& path, bool print_flag, void* parent);
  ~EmfViewerDialog();  // closes the reader (the page files go) and removes the folder
  EmfViewerDialog(const EmfViewerDialog&) = delete;
  EmfViewerDialog& operator=(const EmfViewerDialog&) = delete;

  // Shows the window and runs until the exit button or the close box ends it.
  void Run();

 private:
  void Command(int id);
  void Draw(cairo_t* cr, int x, int y, int w, int h);
  void Motion(int sx, int sy, bool held);
  void OpenDocument(const std::string& path);
  bool LoadPage(int page);
  void Render();
  void Move(int page);
  void Jump();
  void Print();
  void FitTo(bool width);
  double Resolution() const;
  int CanvasSize(plat::ui::Axis a) const;

  std::string path_;
  bool print_flag_;
  void* parent_;
  bool with_path_;
  std::string temp_dir_;
  int temp_lock_ = -1;  // the folder's lock, held while the viewer lives
  EmfFileReader reader_;
  int page_count_ = 0;
  int current_ = 0;
  std::string emf_;  // the current page's metafile
  bool has_page_ = false;
  int device_cx_ = 0, device_cy_ = 0;
  double zoom_ = 1.0;
  double px100x_ = 0.96, px100y_ = 0.96;  // screen pixels per 1/100 inch
  int page_w_ = 0, page_h_ = 0;
  cairo_surface_t* page_ = nullptr;
  std::vector<std::string> zoom_items_;
  bool dragging_ = false;
  int anchor_x_ = 0, anchor_y_ = 0;
  // The print dialog's last choice that ended with OK.
  std::string printer_, page_list_;
  bool all_pages_ = true;
  bool done_ = false;
  std::unique_ptr<plat::ui::PageWindow> window_;
};

// The first number tried for the viewer's folder name, from the local time of day:
// hour x 360000 + minute x 6000 + second x 100 + milliseconds.
inline unsigned ViewerFolderNumber(int hour, int minute, int second, int millisecond) {
  return static_cast<unsigned>(hour * 360000 + minute * 6000 + second * 100 + millisecond);
}

// "<temp>/emfv<hex>": a new folder, 0700, made exclusively, with its lock file ".lock" held
// (flock) through *lock_fd while the viewer lives; empty when none could be made. The folders
// of viewers that are gone (this user's "emfv" folders whose lock nobody holds) are removed
// first: a killed viewer's pages do not stay in $TMPDIR.
std::string MakeViewerFolder(int* lock_fd);

}  // namespace emfv
