// The web pages the picture tiles open, kept together so that they are changed in one place.
#pragma once

namespace qinghe::ui {

// The product's update page (held by the link "查看更新").
inline constexpr const char* kUpdatePageAddress = "https://qinghe.example.org/update";
// The maker's other programs (held by the link "更多软件").
inline constexpr const char* kMoreSoftwareAddress = "https://qinghe.example.org/software";
// The maker's home page (opened by the banner).
inline constexpr const char* kHomePageAddress = "https://qinghe.example.org/";

} // namespace qinghe::ui
