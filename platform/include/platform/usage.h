// The command line of a program that takes no options of its own but -h/--help, looked at
// before anything else starts (a window program: before it opens the display).
#pragma once

namespace plat {

// -1: go on. Else the program's exit status: 0 after -h or --help (usage on stdout), 2 after
// an unknown option or an argument (usage on stderr, after a line naming it). An option
// named in passed ("--display") is left to the toolkit, with its value ("--display=:1" or
// "--display :1").
int CheckHelpOnly(int argc, char** argv, const char* program, const char* usage,
                  const char* const* passed = nullptr);

}  // namespace plat
