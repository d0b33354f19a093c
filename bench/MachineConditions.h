#pragma once

#include <QString>

// What the figures were measured on. The machine is shared, so each figure
// is printed with the load it met.

// CPU, memory, system, library versions and build: fixed for the run.
QString machineDescription();

// Load averages, runnable tasks and available memory at this moment.
QString momentConditions();
