#include "host/bridge_injection.h"

#include <gtest/gtest.h>

namespace lumorel {
namespace {

TEST(BridgeInjection, GoesRightAfterTheHeadTagOrBeforeTheFirstTag) {
  const std::string e = "<S>";
  struct Case {
    std::string page, expected;
  } cases[] = {
      {"<html><head><title>t</title></head></html>", "<html><head><S><title>t</title></head></html>"},
      {"<HTML><HEAD id=\"h\">x", "<HTML><HEAD id=\"h\"><S>x"},
      {"<html><header>no</header><head>", "<html><header>no</header><head><S>"},
      {"<!-- <head> --><html><head>", "<!-- <head> --><html><head><S>"},
      {"<!DOCTYPE html><p>text", "<!DOCTYPE html><S><p>text"},
      {"  <body onload=\"go()\">", "  <S><body onload=\"go()\">"},
      {"just text", "<S>just text"},
      {"", "<S>"},
      {"a < b <3", "<S>a < b <3"},
  };
  for (const Case& c : cases) EXPECT_EQ(injectBridge(c.page, e), c.expected) << c.page;
}

TEST(OwnAddresses, BecomeTheHostsPathsInSrcAndHrefOnly) {
  struct Case {
    std::string page, expected;
  } cases[] = {
      {"<img src=\"lm:logo.gif\">", "<img src=\"/lm:logo.gif\">"},
      {"<A HREF='LM:utils' class=x>", "<A HREF='/LM:utils' class=x>"},
      {"<img\n  SRC = lm:start.gif>", "<img\n  SRC = /lm:start.gif>"},
      {"<img src=\"lm:a.gif\"><img src=\"lm:b.gif\">", "<img src=\"/lm:a.gif\"><img src=\"/lm:b.gif\">"},
      // Not an attribute of its own, not an lm: address, or not in a tag.
      {"<img data-src=\"lm:a.gif\" xhref=lm:b>", "<img data-src=\"lm:a.gif\" xhref=lm:b>"},
      {"<img title=\"see src=lm:a.gif\" alt=' href=lm:b'>", "<img title=\"see src=lm:a.gif\" alt=' href=lm:b'>"},
      {"<img src=\"/lm:logo.gif\"><a href=\"http://lm:80/\">", "<img src=\"/lm:logo.gif\"><a href=\"http://lm:80/\">"},
      {"text src=\"lm:a.gif\" <!-- <img src=lm:b.gif> -->", "text src=\"lm:a.gif\" <!-- <img src=lm:b.gif> -->"},
      {"<script>window.open(\"lm:utils\")</script>", "<script>window.open(\"lm:utils\")</script>"},
      {"<img src=", "<img src="},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(mapOwnAddresses(c.page), c.expected) << c.page;
}

}  // namespace
}  // namespace lumorel
