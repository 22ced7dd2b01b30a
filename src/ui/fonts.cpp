#include "ui/fonts.h"

#include <QApplication>
#include <QFontDatabase>

namespace zelvor {

QFont YaHeiFont(int pixelHeight, QFont::Weight weight) {
    QFont font = QApplication::font();
    // Where the Windows face is missing, the CJK faces a Linux desktop has instead; Chinese
    // text in the GUI font alone may come out as boxes.
    QStringList faces;
    for (const QString& face :
         {QStringLiteral("微软雅黑"), QStringLiteral("Microsoft YaHei"),
          QStringLiteral("Noto Sans CJK SC"), QStringLiteral("WenQuanYi Micro Hei"),
          QStringLiteral("Source Han Sans SC"), QStringLiteral("Noto Serif CJK SC")}) {
        if (QFontDatabase::hasFamily(face)) {
            faces.append(face);
        }
    }
    if (!faces.isEmpty()) {
        font.setFamilies(faces + font.families());
    }
    font.setPixelSize(pixelHeight);
    font.setWeight(weight);
    font.setItalic(false);
    font.setUnderline(false);
    font.setStrikeOut(false);
    return font;
}

}  // namespace zelvor
