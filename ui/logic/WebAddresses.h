// The web pages the picture tiles open, set when the program is built (see ui/CMakeLists.txt).
#pragma once

namespace qinghe::ui {

// The product's update page (held by the link "查看更新").
inline constexpr const char* kUpdatePageAddress = QINGHE_UPDATE_PAGE;
// Our other programs (held by the link "更多软件").
inline constexpr const char* kMoreSoftwareAddress = QINGHE_SOFTWARE_PAGE;
// Our home page (opened by the banner).
inline constexpr const char* kHomePageAddress = QINGHE_HOME_PAGE;

} // namespace qinghe::ui
