// line_editor.cpp: the line editor and the reading rules.
#include "console/line_editor.h"
