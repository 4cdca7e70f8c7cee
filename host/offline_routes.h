// The page that lists the offline copies "Preload Linked Images" kept, and
// the calls it makes: the list, a copy's page, and removing a copy.
#ifndef LUMOREL_HOST_OFFLINE_ROUTES_H_
#define LUMOREL_HOST_OFFLINE_ROUTES_H_

#include <httplib.h>

namespace lumorel {

class OfflineStore;

// The page's address, which the tools window links to.
inline constexpr char kOfflineCopiesPage[] = "/.lumorel/offline-copies.html";

// Adds the routes to `server`. `store` (borrowed, may be null when the user
// has no cache folder) outlives the server. Whoever may call them is the
// server's pre-routing handler's to decide, as for every route.
void addOfflineRoutes(httplib::Server& server, OfflineStore* store);

}  // namespace lumorel

#endif  // LUMOREL_HOST_OFFLINE_ROUTES_H_
