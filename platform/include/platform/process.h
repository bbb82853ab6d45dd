// Process and identity services.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace plat {

int ProcessId();
std::string UserName();
std::string ComputerName();
// Milliseconds since an arbitrary start, wrapping at 2^32 as the Windows tick count does.
uint32_t TickCount();
void SleepMs(uint32_t ms);

// Starts program (an absolute path) with args; returns the child's pid, or -1.
int StartProgram(const std::string& program, const std::vector<std::string>& args);
// Waits for a child started above; returns its exit code, -1 on failure or time-out.
int WaitProgram(int pid, uint32_t timeout_ms);
// Whether a child started above has not ended yet; an ended child is left to be waited for.
bool ProgramRunning(int pid);
// Whether process pid has ended: no such process, or one that has died and waits to be
// reaped (a zombie answers kill(pid, 0) like a live process). A process of another user is
// alive.
bool ProcessGone(int pid);

}  // namespace plat
