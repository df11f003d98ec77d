#include "plugin/class_list.h"

ClassList pluginClassList() { return ClassList{nullptr, 0}; }
