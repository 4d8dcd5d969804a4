#pragma once
// The result writers the lower layers reach through their interfaces: the caption generator, the
// analysis summary of every new run state and the NEXUS timetree writer. The program, the runner
// and the tests install them at start.

namespace orva {

void InstallResultWriters();

}  // namespace orva
