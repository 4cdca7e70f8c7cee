// Makes one of Lumorel's HTML pages ready for a browser: the bridge goes in
// as one script element, and the page's own "lm:" addresses in src and href
// attributes become paths of the host, which browsers can load; nothing else
// of the page's bytes changes.
#ifndef LUMOREL_HOST_BRIDGE_INJECTION_H_
#define LUMOREL_HOST_BRIDGE_INJECTION_H_

#include <string>
#include <string_view>

namespace lumorel {

// The element: <script src="/.lumorel/bridge.js"></script>. It carries no
// secret: the page's own requests carry the cookie.
std::string bridgeElement();

// `page` with `element` inserted right after its opening <head> tag (any
// case, with or without attributes; never <header>), or, when the page has
// none, before its first start tag, or at its start when it has no tag at
// all. Tags inside comments are not counted.
std::string injectBridge(std::string_view page, std::string_view element);

// `page` with each src or href attribute (any case) whose value starts with
// "lm:" (any case) given "/" before it: "/lm:logo.gif" is the host's answer
// to "lm:logo.gif". The bridge maps the addresses scripts make as they run;
// these would be asked for before it runs, by the browser's look-ahead, and
// fail as addresses of an unknown scheme.
std::string mapOwnAddresses(std::string_view page);

}  // namespace lumorel

#endif  // LUMOREL_HOST_BRIDGE_INJECTION_H_
