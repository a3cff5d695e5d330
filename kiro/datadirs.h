// The folders of the bundled data that kiro and the material cache read, as the build names
// them (the source tree's data/); relative to the working folder when built without CMake.
#pragma once

#ifndef KIRO_DATA_DIR
#define KIRO_DATA_DIR "data"
#endif
#ifndef KIRO_XCOM_DIR
#define KIRO_XCOM_DIR "data/xcom"
#endif
#ifndef KIRO_ESTAR_DIR
#define KIRO_ESTAR_DIR "data/estar"
#endif
