// The settings program: one copy per settings folder, then the settings window.
//
// One copy runs at a time: the program holds an exclusive lock on a file in the settings
// folder for its whole run. The kernel drops the lock with the process, so a copy that
// crashed leaves nothing that refuses the next start.
#include <fcntl.h>
#include <gtk/gtk.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

#include "main_window.h"
#include "platform/paths.h"
#include "setuptool/settings_store.h"

int main(int argc, char** argv) {
  using namespace setuptool;
  // The program's own settings file and log live in the settings folder: an install does
  // not let the user write beside the program.
  SetProgramPath(plat::JoinPath(plat::HomeDir(), "setuptool"));
  ReadDebugMode();
  if (!gtk_init_check(&argc, &argv)) return 2;

  std::string lock = plat::JoinPath(plat::HomeDir(), "setuptool.lock");
  int fd = open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0 || flock(fd, LOCK_EX | LOCK_NB) != 0) {
    app::ErrorBox(nullptr, Sjis("このﾌﾟﾛｸﾞﾗﾑは複数起動できません。"));
    if (fd >= 0) close(fd);
    return 1;
  }

  GtkCssProvider* css = gtk_css_provider_new();
  gtk_css_provider_load_from_data(
      css,
      "* { font-family: \"MS Gothic\", \"IPAGothic\", \"Noto Sans CJK JP\", monospace; "
      "font-size: 12px; }\n"
      "button, entry, combobox button, spinbutton { padding: 0px 3px; min-height: 18px; }\n"
      "frame > border { padding: 2px; }\n"
      "radiobutton, checkbutton { padding: 0px; min-height: 16px; }\n"
      "button.updown { min-height: 0px; min-width: 0px; padding: 0px; font-size: 7px; }\n",
      -1, nullptr);
  gtk_style_context_add_provider_for_screen(gdk_screen_get_default(), GTK_STYLE_PROVIDER(css),
                                            GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  g_object_unref(css);
  {
    app::MainWindow w;
    gtk_widget_show(w.window());
    gtk_main();
  }
  close(fd);
  return 0;
}
