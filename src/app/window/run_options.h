#pragma once

#include <QString>

namespace zelvor {

// The options of a collection run as the option panel holds them; the defaults are the
// panel's values at the first start.
struct RunOptions {
    bool collectUserIds = true;                 // 选择框_采集ID
    bool collectAllPages = false;               // 选择框_采集全部
    QString pageLimit = QStringLiteral("10");   // 编辑框_采集页数, as it stands
    bool saveAsCollected = false;               // 选择框_实时保存
    QString separator = QStringLiteral("---");  // 编辑框_分隔符

    bool operator==(const RunOptions&) const = default;
};

}  // namespace zelvor
