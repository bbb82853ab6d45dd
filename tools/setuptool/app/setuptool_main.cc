// The settings program: one copy per settings folder (setuptool/single_instance.h), then the
// settings window.
#include <gtk/gtk.h>

#include <cstdio>

#include "main_window.h"
#include "platform/paths.h"
#include "platform/usage.h"
#include "setuptool/settings_store.h"
#include "setuptool/single_instance.h"

namespace {
constexpr const char* kUsage =
    "Usage: setuptool [--display=DISPLAY]\n"
    "The settings window of the print system: printers, back-ends, forms and the debug log\n"
    "in the settings folder ($PAXMERE_HOME, else $XDG_CONFIG_HOME/paxmere when that is an\n"
    "absolute path, else ~/.config/paxmere).\n"
    "\n"
    "  --display=DISPLAY  the X display to open (default: $DISPLAY)\n"
    "  -h, --help         print this help and exit\n";
// The list ends at the nullptr. --display is named here because gtk_init_check parses it later.
constexpr const char* kToolkitOptions[] = {"--display", nullptr};
}  // namespace

int main(int argc, char** argv) {
  using namespace setuptool;
  // Zero or more is the exit status, so a help run ends before a display is needed; a negative
  // result carries on.
  if (int done = plat::CheckHelpOnly(argc, argv, "setuptool", kUsage, kToolkitOptions); done >= 0)
    return done;
  // The program's own settings file and log live in the settings folder: an install does
  // not let the user write beside the program.
  SetProgramPath(plat::JoinPath(plat::HomeDir(), "setuptool"));
  ReadDebugMode();
  // Unlike gtk_init, this returns FALSE when no display opens, so the failure can go to stderr
  // with status 1.
  if (!gtk_init_check(&argc, &argv)) {
    fprintf(stderr, "setuptool: cannot open the display\n");
    return 1;
  }

  // Built after GTK is up, so that a refusal can be shown in a box, and kept in scope until main
  // returns, so it outlives the window.
  SingleInstance one(plat::JoinPath(plat::HomeDir(), "setuptool.lock"));
  if (!one.held()) {
    app::ErrorBox(nullptr, Sjis("このﾌﾟﾛｸﾞﾗﾑは複数起動できません。"));
    return 1;
  }

  GtkCssProvider* css = gtk_css_provider_new();
  gtk_css_provider_load_from_data(
      css,
      "* { font-family: \"MS Gothic\", \"IPAGothic\", \"Noto Sans CJK JP\", monospace; "
      "font-size: 12px; }\n"
      "button, entry, combobox button, spinbutton { padding: 0px 3px; min-height: 18px; }\n"
      "frame > border { padding: 2px; }\n"
      "radiobutton, checkbutton { padding: 0px; min-height: 16px; }\n",
      -1, nullptr);
  // The default screen exists only once the display is open. Application priority overrides the
  // theme but yields to the user's own CSS.
  gtk_style_context_add_provider_for_screen(gdk_screen_get_default(), GTK_STYLE_PROVIDER(css),
                                            GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  // The screen holds its own reference to the provider.
  g_object_unref(css);
  {
    // The inner block destroys the window once gtk_main returns, while the instance object still
    // exists.
    app::MainWindow w;
    gtk_widget_show(w.window());
    gtk_main();
  }
  return 0;
}
