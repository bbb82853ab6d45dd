// The "/{GETP}/" answer: the engine's table addresses handed to printapi (KyPutPointer).
#pragma once

namespace engine {
// Installs the GETP action (by FillEngineServices).
void InstallTablePointers();
}  // namespace engine
