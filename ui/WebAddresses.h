// The web pages the picture tiles open, kept together so that they are changed in one place.
#pragma once

#include <QString>

namespace qinghe::ui {

// The product's update page (held by the link "查看更新").
inline const QString kUpdatePageAddress = QStringLiteral("https://qinghe.example.org/update");
// The maker's other programs (held by the link "更多软件").
inline const QString kMoreSoftwareAddress = QStringLiteral("https://qinghe.example.org/software");
// The maker's home page (opened by the banner).
inline const QString kHomePageAddress = QStringLiteral("https://qinghe.example.org/");

} // namespace qinghe::ui
