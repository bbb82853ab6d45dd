// The viewer window. A page is rendered into an off-screen surface only when the page or the
// zoom changes; drawing the canvas only copies from it. Page sizes come from the metafile's
// device size and the page's resolution, at the screen's pixels per inch.
#include "viewer_window.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtk/gtk.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iterator>

#include "metafile/metafile.h"
#include "platform/byte_reader.h"
#include "platform/file_io.h"
#include "platform/paths.h"
#include "platform/sjis.h"
#include "platform/spooler.h"
#include "platform/tempfile.h"
#include "platform/ui.h"
#include "print_pages.h"
#include "viewer_texts.h"

namespace emfv {

namespace {

using plat::ui::Axis;

// Toolbar ids go to Command(). The ids of the two dialogs' controls are handled by those dialogs'
// own on_button lambdas.
enum Id : int {
  kExit = 1,
  kZoom = 1001,
  kStart = 1002,
  kBefore = 1003,
  kNext = 1004,
  kEnd = 1005,
  kJump = 1006,
  kAdjustW = 1007,
  kAdjustH = 1008,
  kFile = 1009,
  kPrint = 1010,
  // the page-jump dialog
  kJumpEdit = 1015,
  // the print dialog
  kPrinterList = 1018,
  kAllRadio = 1019,
  kSomeRadio = 1020,
  kPageEdit = 1021,
  kCancel = 2,
};

// Short values carry a leading blank because FitTo() looks its zoom up as "%3d%%": 75 becomes "
// 75%" and has to match the entry from its first character. Command() drops the last character and
// parses the rest, so an entry must end in '%'.
const char* const kZoomItems[] = {"400%", "200%", "150%", "100%", " 75%", " 50%", " 25%"};
// Index of "100%" in kZoomItems. It has to move with the table, since Run() selects it together
// with zoom_ = 1.0.
constexpr int kZoom100 = 3;
// A page surface larger than this on either side is not made: cairo's own limit is 32767, and
// a device size from a damaged file must not ask for gigabytes.
constexpr int kMaxPagePixels = 16384;

// The first variable that is set and not empty decides alone: LC_ALL=C with LANG=ja_JP.UTF-8 gives
// the English toolbar.
bool JapaneseSystem() {
  for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* v = getenv(var);
    if (v && *v) return strncmp(v, "ja", 2) == 0;
  }
  return false;
}

// Takes the negative results of EmfFileReader::Open; a code outside -1 to -7 is shown as the
// memory error.
const char* OpenErrorText(int code) {
  switch (code) {
    case -1:
      return text::kErrOpen;
    case -2:
      return text::kErrRead;
    case -3:
      return text::kErrInflate;
    case -4:
      return text::kErrTempOpen;
    case -5:
      return text::kErrTempWrite;
    case -6:
      return text::kErrPlain;
    case -7:
      return text::kErrBadFile;
    default:
      return text::kErrMemory;
  }
}

// The result of the read is dropped here; LoadPage() judges the bytes with metafile::Detect
// instead.
std::string ReadFile(const std::string& path) {
  std::string bytes;
  plat::ReadRegularFile(path.c_str(), &bytes);
  return bytes;
}

// The format must take exactly two ints. A result over 255 bytes is cut.
std::string Printf(const char* format, int a, int b) {
  char buf[256];
  snprintf(buf, sizeof buf, format, a, b);
  return buf;
}

// A whole decimal number with blanks around it, or -1.
long WholeNumber(const std::string& s) {
  size_t a = s.find_first_not_of(' '), b = s.find_last_not_of(' ');
  if (a == std::string::npos) return -1;
  std::string d = s.substr(a, b - a + 1);
  // Nine digits at most keep the value within an int (999999999), so Jump() may cast it after its
  // range check. " 12 " gives 12; "1 2", "-3" and a ten-digit number give -1.
  if (d.size() > 9 || d.find_first_not_of("0123456789") != std::string::npos) return -1;
  return atol(d.c_str());
}

}  // namespace

namespace {

// The lock on this file marks a folder as in use. MakeViewerFolder() takes it and
// RemoveStaleViewerFolders() probes it, so both must use the same name.
constexpr char kFolderLock[] = ".lock";

// This user's "emfv" folders in base whose lock file nobody holds. A folder without a lock
// file may be one being made this moment: it is left alone.
void RemoveStaleViewerFolders(const std::string& base) {
  DIR* d = opendir(base.c_str());
  if (!d) return;
  std::vector<std::string> stale;
  while (dirent* e = readdir(d)) {
    if (strncmp(e->d_name, "emfv", 4) != 0) continue;
    std::string dir = plat::JoinPath(base, e->d_name);
    struct stat sb;
    // lstat, not stat, so a link named emfv... is not taken for a folder. Folders of other users
    // in a shared temp directory are passed over.
    if (lstat(dir.c_str(), &sb) != 0 || !S_ISDIR(sb.st_mode) || sb.st_uid != getuid()) continue;
    int fd = open(plat::JoinPath(dir, kFolderLock).c_str(),
                  O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) continue;
    // A running viewer keeps its lock until its destructor closes the descriptor, and the kernel
    // drops it when the process dies. Getting the lock without waiting therefore means the owner
    // is gone, even after a crash. The close below gives the probe's own lock back.
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) stale.push_back(dir);
    close(fd);
  }
  closedir(d);
  // Removal waits until the directory stream is closed, so entries do not vanish from base while
  // readdir is still walking it.
  for (const std::string& dir : stale) {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);  // removes links, never follows them
  }
}

}  // namespace

// Clears out stale folders, then makes a new one and locks it. Returns its path, or "" if none
// could be made. *lock_fd is the descriptor holding the lock, which the caller owns and must keep
// open as long as it uses the folder; it is -1 when the lock was not obtained, and the folder is
// still returned then.
std::string MakeViewerFolder(int* lock_fd) {
  *lock_fd = -1;
  std::string base = plat::TempDir();
  RemoveStaleViewerFolders(base);
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  tm local{};
  localtime_r(&ts.tv_sec, &local);
  // The time only picks the first number to try; uniqueness comes from mkdir in the loop below.
  unsigned n = ViewerFolderNumber(local.tm_hour, local.tm_min, local.tm_sec,
                                  static_cast<int>(ts.tv_nsec / 1000000));
  for (int tries = 0; tries < 10000; ++tries, ++n) {
    char name[32];
    snprintf(name, sizeof name, "emfv%X", n);
    std::string dir = plat::JoinPath(base, name);
    // mkdir tests and creates in one step, so two viewers starting together cannot get the same
    // folder. A taken name moves on to the next number (emfv1F, then emfv20); any other error ends
    // the search, as another name would not cure it. Mode 0700 keeps the page files private to
    // this user.
    if (mkdir(dir.c_str(), 0700) == 0) {
      int fd = plat::CreateExclusive(plat::JoinPath(dir, kFolderLock));
      if (fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) == 0) {
        *lock_fd = fd;
      } else if (fd >= 0) {
        close(fd);
      }
      return dir;
    }
    if (errno != EEXIST) break;
  }
  return "";
}

// Without a folder the reader is left with its own temp directory setting. with_path_ is fixed
// here for the viewer's life: it decides whether the open button is hidden and whether page
// numbers go into the title.
EmfViewerDialog::EmfViewerDialog(const std::string& path, bool print_flag, void* parent)
    : path_(path), print_flag_(print_flag), parent_(parent), with_path_(!path.empty()) {
  temp_dir_ = MakeViewerFolder(&temp_lock_);
  if (!temp_dir_.empty()) reader_.SetTempDirectory(temp_dir_);
}

// The order matters. The window goes first because its handlers capture this and Draw() reads
// page_. The reader is closed before its folder is removed, and the lock is released last:
// released earlier, the folder would look stale to another starting viewer while it is still being
// emptied.
EmfViewerDialog::~EmfViewerDialog() {
  window_.reset();
  if (page_) cairo_surface_destroy(page_);
  reader_.Close();
  if (!temp_dir_.empty()) {
    std::error_code ec;
    std::filesystem::remove_all(temp_dir_, ec);
  }
  if (temp_lock_ >= 0) close(temp_lock_);
}

int EmfViewerDialog::CanvasSize(Axis a) const { return window_ ? window_->ViewSize(a) : 0; }

// Device units per inch of the current page, the divisor that turns the metafile's device size
// into inches. The cast is there because GetPageRecord is not const.
double EmfViewerDialog::Resolution() const {
  const EmfPageInfo* info = const_cast<EmfFileReader&>(reader_).GetPageRecord(current_);
  // A resolution of 0 or less from a damaged page would divide by zero: the plain-EMF value.
  return info && info->Resolution > 0 ? info->Resolution : 400;
}

// Builds the toolbar and window, opens the document if a path was given, and blocks until done_ is
// set by the exit button or by closing the window. The page buttons start disabled; Render()
// enables them once a page is there.
void EmfViewerDialog::Run() {
  bool ja = JapaneseSystem();
  using plat::ui::Control;
  auto button = [&](int id, const char* ja_text, const char* en_text) {
    Control c;
    c.id = id;
    c.label = ja ? ja_text : en_text;
    // The tooltip is the text without its access key: "開く(&F)" shows "開く", "&File" "File".
    c.tooltip = c.label;
    // "(&F)" is four bytes, hence key + 4: in "開く(&F)" it starts at byte 4 of 8 and is cut off.
    // Labels such as "E&xit" only lose the '&'. Searching bytes works in Shift-JIS because the
    // second byte of a character is 0x40 or higher, never '(' or '&'.
    size_t key = c.tooltip.rfind("(&");
    if (key != std::string::npos && key + 4 == c.tooltip.size() && c.tooltip.back() == ')')
      c.tooltip.erase(key);
    c.tooltip.erase(std::remove(c.tooltip.begin(), c.tooltip.end(), '&'), c.tooltip.end());
    return c;
  };
  Control zoom;
  zoom.kind = Control::kChoice;
  zoom.id = kZoom;
  zoom.tooltip = ja ? text::kJaScale : text::kEnScale;
  // zoom_items_ mirrors the window's choice list index for index. Command() looks the text up by
  // index, so whatever is added to one must be added to the other.
  for (const char* z : kZoomItems) {
    zoom.choices.push_back(z);
    zoom_items_.push_back(z);
  }
  std::vector<Control> controls = {
      button(kFile, text::kJaFile, text::kEnFile),
      button(kExit, text::kJaExit, text::kEnExit),
      button(kPrint, text::kJaPrint, text::kEnPrint),
      zoom,
      button(kStart, text::kJaStart, text::kEnStart),
      button(kBefore, text::kJaBefore, text::kEnBefore),
      button(kJump, text::kJaJump, text::kEnJump),
      button(kNext, text::kJaNext, text::kEnNext),
      button(kEnd, text::kJaEnd, text::kEnEnd),
      button(kAdjustW, text::kJaWidth, text::kEnWidth),
      button(kAdjustH, text::kJaHeight, text::kEnHeight),
  };
  plat::ui::PageWindow::Handlers h;
  h.command = [this](int id) { Command(id); };
  h.draw = [this](cairo_t* cr, int x, int y, int w, int hh) { Draw(cr, x, y, w, hh); };
  h.motion = [this](int sx, int sy, bool held) { Motion(sx, sy, held); };
  h.close = [this] { done_ = true; };
  // Escape never closes the viewer.
  h.key = [](unsigned key, unsigned, bool, const std::string&) {
    return key == plat::ui::kKeyEscape;
  };
  window_ = std::make_unique<plat::ui::PageWindow>(text::kCaption, controls, std::move(h));

  // The screen's pixels per 1/100 inch.
  if (GdkDisplay* d = gdk_display_get_default()) {
    // A display may have no primary monitor; the first one is used then.
    GdkMonitor* m = gdk_display_get_primary_monitor(d);
    if (!m && gdk_display_get_n_monitors(d) > 0) m = gdk_display_get_monitor(d, 0);
    GdkRectangle g{};
    if (m) gdk_monitor_get_geometry(m, &g);
    int mm_w = m ? gdk_monitor_get_width_mm(m) : 0, mm_h = m ? gdk_monitor_get_height_mm(m) : 0;
    // 3.937 is the number of 1/100 inches in a millimetre. A monitor 1920 pixels and 508 mm wide
    // has 2000 of them, so px100x_ is 0.96, or 96 pixels per inch. A monitor that reports no size
    // leaves the member's earlier value.
    if (mm_w > 0 && g.width > 0) px100x_ = g.width / (mm_w * 3.937007874015748);
    if (mm_h > 0 && g.height > 0) px100y_ = g.height / (mm_h * 3.937007874015748);
  }
  window_->SetChoiceIndex(kZoom, kZoom100);
  zoom_ = 1.0;
  for (int id : {kStart, kBefore, kNext, kEnd, kJump, kAdjustW, kAdjustH, kPrint})
    window_->SetEnabled(id, false);
  window_->SetEnabled(kZoom, false);
  window_->Show(false);
  plat::ui::Pump();
  if (with_path_) {
    // Enabled before opening, because LoadPage() disables the zoom again when the page is not an
    // EMF.
    window_->SetEnabled(kZoom, true);
    window_->SetVisible(kFile, false);
    OpenDocument(path_);
  }
  plat::ui::RunUntil([this] { return done_; });
}

void EmfViewerDialog::Command(int id) {
  switch (id) {
    case kExit:
      done_ = true;
      break;
    case kFile: {
      GtkWidget* chooser = gtk_file_chooser_dialog_new(
          "", GTK_WINDOW(window_->native()), GTK_FILE_CHOOSER_ACTION_OPEN, "_Cancel",
          GTK_RESPONSE_CANCEL, "_Open", GTK_RESPONSE_ACCEPT, nullptr);
      GtkFileFilter* all = gtk_file_filter_new();
      gtk_file_filter_set_name(all, "All file(*.*)");
      gtk_file_filter_add_pattern(all, "*");
      gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(chooser), all);
      std::string chosen;
      if (gtk_dialog_run(GTK_DIALOG(chooser)) == GTK_RESPONSE_ACCEPT) {
        if (char* f = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(chooser))) {
          chosen = f;  // a local file name: the bytes as the file system has them
          g_free(f);
        }
      }
      gtk_widget_destroy(chooser);
      if (!chosen.empty()) {
        window_->SetEnabled(kZoom, true);
        OpenDocument(chosen);
      }
      break;
    }
    case kPrint:
      Print();
      break;
    case kZoom: {
      int i = window_->ChoiceIndex(kZoom);
      if (i < 0 || i >= static_cast<int>(zoom_items_.size()) || !has_page_) break;
      std::string t = zoom_items_[static_cast<size_t>(i)];
      // " 75%" loses its '%', atoi skips the blank, and zoom_ becomes 0.75.
      zoom_ = atoi(t.substr(0, t.size() - 1).c_str()) * 0.01;
      Render();
      break;
    }
    case kStart:
      Move(0);
      break;
    case kBefore:
      if (current_ > 0) Move(current_ - 1);
      break;
    case kNext:
      if (current_ + 1 < page_count_) Move(current_ + 1);
      break;
    case kEnd:
      // With no document this is Move(-1), which Move() refuses.
      Move(page_count_ - 1);
      break;
    case kJump:
      Jump();
      break;
    case kAdjustW:
      FitTo(true);
      break;
    case kAdjustH:
      FitTo(false);
      break;
    default:
      break;
  }
}

// Drops the old page before opening, so that after a failure Draw() paints only grey and Render()
// does nothing. Open gives the page count or a negative error code; on an error page_count_
// becomes 0 and Move() refuses every page.
void EmfViewerDialog::OpenDocument(const std::string& path) {
  has_page_ = false;
  emf_.clear();
  path_ = path;
  reader_.Close();
  int n = reader_.Open(path);
  if (n < 0) {
    plat::MessageBox(OpenErrorText(n), path, plat::kMbOk);
    page_count_ = 0;
    return;
  }
  page_count_ = n;
  current_ = 0;
  if (LoadPage(0)) Render();
}

// On true, emf_, the device size and current_ all belong to the new page; the caller still has to
// call Render(). On false current_ is unchanged.
bool EmfViewerDialog::LoadPage(int page) {
  std::string name = reader_.PageFileName(page);
  if (name.empty()) {
    plat::MessageBox(text::kErrInflate, name, plat::kMbOk);
    return false;
  }
  // Cleared only once the page has a file name: if the name cannot be had, the page shown before
  // stays valid, while a file that is not an EMF leaves the viewer without a page.
  has_page_ = false;
  std::string data = ReadFile(name);
  const auto* bytes = reinterpret_cast<const uint8_t*>(data.data());
  if (metafile::Detect(bytes, data.size()) != metafile::Kind::kEmf) {
    window_->SetEnabled(kZoom, false);
    if (with_path_) window_->SetTitle(text::kCaptionNoPage);
    plat::MessageBox(text::kCannotOpen, name, plat::kMbOk);
    return false;
  }
  plat::ByteReader r(data);
  // Offsets 72 and 76 of the EMF header hold the reference device's width and height in pixels.
  // They are read before data is moved into emf_.
  device_cx_ = r.S32(72);
  device_cy_ = r.S32(76);
  emf_ = std::move(data);
  has_page_ = true;
  current_ = page;
  if (with_path_) window_->SetTitle(Printf(text::kCaptionPages, page + 1, page_count_));
  return true;
}

// Rebuilds the page surface for the current page and zoom, scrolls back to the top left and sets
// the buttons to suit the page's position. It must follow each change of page or zoom_, since
// Draw() only copies the surface.
void EmfViewerDialog::Render() {
  if (!has_page_) return;
  double r = Resolution();
  // Device size over resolution gives inches, and 100 * px100x_ is pixels per inch. With 0.96, a
  // width of 3307 at resolution 400 and zoom 1.0 this is 793.68, rounded to 794.
  double w = std::trunc(100 * px100x_ * device_cx_ / r * zoom_ + 0.5);
  double h = std::trunc(100 * px100y_ * device_cy_ / r * zoom_ + 0.5);
  // Clamped while still a double, because casting a value beyond int's range is undefined. A
  // device size of 0 gives a page one pixel wide or high. Each side is clamped on its own, so a
  // page over the limit loses its proportions.
  page_w_ = static_cast<int>(std::clamp(w, 1.0, double{kMaxPagePixels}));
  page_h_ = static_cast<int>(std::clamp(h, 1.0, double{kMaxPagePixels}));
  window_->SetPageSize(page_w_, page_h_);
  window_->SetScrollPos(Axis::kHorizontal, 0);
  window_->SetScrollPos(Axis::kVertical, 0);
  window_->SetEnabled(kStart, current_ > 0);
  window_->SetEnabled(kBefore, current_ > 0);
  window_->SetEnabled(kNext, current_ + 1 < page_count_);
  window_->SetEnabled(kEnd, current_ + 1 < page_count_);
  for (int id : {kJump, kAdjustW, kAdjustH}) window_->SetEnabled(id, true);
  window_->SetEnabled(kPrint, print_flag_);
  if (page_) cairo_surface_destroy(page_);
  page_ = cairo_image_surface_create(CAIRO_FORMAT_RGB24, page_w_, page_h_);
  cairo_t* cr = cairo_create(page_);
  // A new surface starts out black and a metafile draws only its own marks, so the paper has to be
  // painted first.
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  metafile::Play(cr, reinterpret_cast<const uint8_t*>(emf_.data()), emf_.size(), 0, 0, page_w_,
                 page_h_);
  cairo_destroy(cr);
  window_->Redraw();
}

void EmfViewerDialog::Draw(cairo_t* cr, int x, int y, int w, int h) {
  // Grey right of and below the page; the page is copied from its surface.
  cairo_set_source_rgb(cr, 200 / 255.0, 200 / 255.0, 200 / 255.0);
  cairo_rectangle(cr, x, y, w, h);
  cairo_fill(cr);
  // page_ can still hold the previous picture after a failed open or load; has_page_ keeps it off
  // the canvas.
  if (!page_ || !has_page_) return;
  cairo_set_source_surface(cr, page_, 0, 0);
  cairo_rectangle(cr, 0, 0, page_w_, page_h_);
  cairo_fill(cr);
}

// The first event with the button held only records the anchor. Each later one scrolls by the
// distance since the last event: from 300 to 280 the scroll position grows by 20 and the page
// moves 20 pixels left.
void EmfViewerDialog::Motion(int sx, int sy, bool held) {
  if (!held) {
    if (dragging_) window_->SetMoveCursor(false);
    dragging_ = false;
    return;
  }
  if (!dragging_) {
    dragging_ = true;
    anchor_x_ = sx;
    anchor_y_ = sy;
    window_->SetMoveCursor(true);
    return;
  }
  // The page follows the pointer, on each axis where it is larger than the canvas.
  if (page_w_ > CanvasSize(Axis::kHorizontal))
    window_->SetScrollPos(Axis::kHorizontal,
                          window_->ScrollPos(Axis::kHorizontal) + anchor_x_ - sx);
  if (page_h_ > CanvasSize(Axis::kVertical))
    window_->SetScrollPos(Axis::kVertical, window_->ScrollPos(Axis::kVertical) + anchor_y_ - sy);
  // Updated even on an axis that did not scroll, so each event counts only its own movement.
  anchor_x_ = sx;
  anchor_y_ = sy;
}

void EmfViewerDialog::Move(int page) {
  if (page < 0 || page >= page_count_) return;
  int before = current_;
  if (LoadPage(page))
    Render();
  else
    current_ = before;
}

void EmfViewerDialog::Jump() {
  plat::ui::Dialog d(window_->native(), Printf(text::kJumpCaption, 1, page_count_));
  d.AddEntry(kJumpEdit, 5);
  d.NewRow();
  d.AddButton(plat::kIdOk, text::kOk, true, false);
  d.AddButton(kCancel, text::kCancel, false, true);
  std::string shown = std::to_string(current_ + 1);
  d.SetText(kJumpEdit, shown);
  int chosen = 0;
  d.on_button = [&](int id) {
    if (id != plat::kIdOk) return true;
    long n = WholeNumber(d.Text(kJumpEdit));
    // The user counts pages from 1 and Move() from 0: an entry of 3 becomes Move(2). chosen stays
    // 0 unless OK was pressed on a valid number.
    if (n >= 1 && n <= page_count_) {
      chosen = static_cast<int>(n);
      return true;
    }
    plat::MessageBox(text::kBadPage, "", plat::kMbOk);
    d.SetText(kJumpEdit, shown);
    return false;
  };
  if (d.Run() == plat::kIdOk && chosen > 0) Move(chosen - 1);
}

// Solves Render()'s size formula for the zoom. A canvas 1000 pixels wide, resolution 400, device
// width 3307 and px100x_ 0.96 give 1.2599, and the page is rendered at exactly that zoom, 1000
// pixels wide.
void EmfViewerDialog::FitTo(bool width) {
  if (!has_page_) return;
  double r = Resolution();
  int device = width ? device_cx_ : device_cy_;
  if (device <= 0) return;
  zoom_ = width ? CanvasSize(Axis::kHorizontal) * r / (device * 100 * px100x_)
                : CanvasSize(Axis::kVertical) * r / (device * 100 * px100y_);
  Render();
  char t[16];
  // The label is cut to whole percent, here "125%". Choosing that entry later goes through
  // Command() and gives 1.25, not the exact fit.
  snprintf(t, sizeof t, "%3d%%", static_cast<int>(zoom_ * 100));
  int index = -1;
  for (size_t i = 0; i < zoom_items_.size() && index < 0; ++i)
    if (zoom_items_[i].compare(0, strlen(t), t) == 0) index = static_cast<int>(i);
  // A percentage not yet listed is added to the window's list and to zoom_items_, so repeating the
  // same fit finds it again.
  if (index < 0) {
    index = window_->AddChoiceItem(kZoom, t);
    zoom_items_.push_back(t);
  }
  window_->SetChoiceIndex(kZoom, index);
}

void EmfViewerDialog::Print() {
  if (parent_) {
    // The calling window prints: it hears of the request and nothing else happens.
    auto proc = reinterpret_cast<EmfWindowProc>(
        g_object_get_data(G_OBJECT(parent_), EMFVIEWER_WINDOW_PROC));
    // A parent that has not attached a procedure gets no call, and no dialog appears either.
    if (proc) proc(parent_, EMFVIEWER_PRINT_MESSAGE, 0, 0);
    return;
  }
  std::vector<std::string> printers;
  for (auto set : {plat::PrinterSet::Local, plat::PrinterSet::Connections})
    for (const plat::PrinterInfo& p : plat::EnumPrinters(set)) printers.push_back(p.name);
  int selected = printers.empty() ? -1 : 0;
  // Preselects the printer confirmed last time, by name since the list is read anew. If it is gone
  // the first printer is taken, and -1 stands for no printers.
  for (size_t i = 0; i < printers.size(); ++i)
    if (printers[i] == printer_) {
      selected = static_cast<int>(i);
      break;
    }
  plat::ui::Dialog d(window_->native(), text::kPrintCaption);
  d.AddLabel(0, text::kPrinterLabel);
  d.AddChoice(kPrinterList, printers, selected);
  d.NewRow();
  d.AddLabel(0, text::kRangeGroup);
  d.NewRow();
  d.AddRadio(kAllRadio, text::kAllPages, true);
  d.AddRadio(kSomeRadio, text::kSomePages, false);
  d.AddEntry(kPageEdit, 255);
  d.NewRow();
  d.AddLabel(0, text::kRangeHint);
  d.NewRow();
  d.AddButton(plat::kIdOk, text::kOk, true, false);
  d.AddButton(kCancel, text::kCancel, false, true);
  d.SetChecked(all_pages_ ? kAllRadio : kSomeRadio, true);
  d.SetText(kPageEdit, page_list_);
  std::string name, list;
  bool all = true;
  d.on_button = [&](int id) {
    if (id != plat::kIdOk) return true;
    int i = d.ChoiceIndex(kPrinterList);
    name = i >= 0 && i < static_cast<int>(printers.size()) ? printers[static_cast<size_t>(i)] : "";
    list = d.Text(kPageEdit);
    all = d.Checked(kAllRadio);
    // The list is checked only when it will be used; with all pages chosen any text passes and is
    // remembered. Returning false keeps the dialog open for a correction.
    if (all || PageListValid(list, page_count_)) return true;
    plat::MessageBox(text::kBadPageList, text::kBadPageListCaption, plat::kMbOk);
    d.Focus(kPageEdit);
    return false;
  };
  if (d.Run() != plat::kIdOk) return;
  // The handler wrote to locals, so cancelling leaves the previous printer, page list and range
  // choice for the next time.
  printer_ = name;
  page_list_ = list;
  all_pages_ = all;
  std::string job_text;
  EmfPrintPages(printer_, page_count_, reader_, PageFlags(page_list_, all_pages_, page_count_),
                &job_text);
}

}  // namespace emfv
