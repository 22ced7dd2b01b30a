#pragma once

#include <QFont>

namespace zelvor {

// "微软雅黑" asked for by character height in pixels; where the face is missing, the first CJK
// face the system has stands in (the system's default GUI font when it has none), at the same
// height and weight.
QFont YaHeiFont(int pixelHeight, QFont::Weight weight);

}  // namespace zelvor
