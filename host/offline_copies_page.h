// The page that lists the offline copies (offline_copies.html, compiled in).
#ifndef LUMOREL_HOST_OFFLINE_COPIES_PAGE_H_
#define LUMOREL_HOST_OFFLINE_COPIES_PAGE_H_

#include <string_view>

namespace lumorel {

std::string_view offlineCopiesPage();

}  // namespace lumorel

#endif  // LUMOREL_HOST_OFFLINE_COPIES_PAGE_H_
