// Electron and positron physics of the media (being written).
#include "electron.h"
