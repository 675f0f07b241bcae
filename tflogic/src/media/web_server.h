#pragma once
// The web servers of the media and comment services: registry values under
// Software\turfora\TFLOGIC holding scheme and host[:port].
#include <string>

namespace tflogic_detail {

enum class WebServer { media, video, comment };
// The configured root address without a trailing slash, or the
// placeholder default.
std::string web_server(WebServer which);

}  // namespace tflogic_detail
