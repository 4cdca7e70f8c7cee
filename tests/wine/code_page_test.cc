// Texts and the system's code page, as script meets them through the
// control: a member given a text the code page cannot write fails and says
// so, rather than answering success for work it did not do; the address a
// subscription takes goes through as it came; and on a double-byte code page
// (932, run by tools/test-windows with a Japanese locale) paths split where
// characters end, never at a second byte that happens to be '\'.
#include <windows.h>

#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "lmcntl.h"  // generated from resources/lmcntl.idl
#include "tests/wine/client.h"
#include "tests/wine/event_recorder.h"

namespace lumorel::wine {
namespace {

constexpr wchar_t kUnwritable[] =
    L"The text holds a character that this computer's code page cannot write, so Lumorel "
    L"cannot use it.";

struct Outcome {
  HRESULT hr;
  SCODE scode;
  std::wstring description;
  std::wstring value;
};

Outcome call(IDispatch* control, const wchar_t* name, WORD flags, std::vector<VARIANT> args) {
  VARIANT result;
  EXCEPINFO exception = {};
  const HRESULT hr = callByName(control, name, flags, std::move(args), &result, &exception);
  Outcome out{hr, exception.scode, exception.bstrDescription ? exception.bstrDescription : L"", L""};
  if (SUCCEEDED(hr) && result.vt == VT_BSTR) out.value = result.bstrVal;
  VariantClear(&result);
  SysFreeString(exception.bstrDescription);
  SysFreeString(exception.bstrSource);
  SysFreeString(exception.bstrHelpFile);
  return out;
}

// A character no single-byte Western code page holds, and one whose look-
// alike it holds (the full-width "w", which "best fit" would write "w").
const std::wstring kCyrillic = L"\u0416";
const std::wstring kFullWidthW = L"\uFF57";

bool codePageHolds(const std::wstring& text) {
  BOOL lossy = FALSE;
  char buffer[16];
  const int n = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, text.c_str(),
                                    static_cast<int>(text.size()), buffer, sizeof buffer, nullptr,
                                    &lossy);
  return n > 0 && !lossy;
}

std::wstring windowsFolder() {
  wchar_t folder[MAX_PATH];
  const UINT n = GetWindowsDirectoryW(folder, MAX_PATH);
  return std::wstring(folder, n);
}

TEST(CodePageText, AMemberGivenATextTheCodePageCannotWriteFailsAndSaysSo) {
  if (codePageHolds(kCyrillic)) GTEST_SKIP() << "this code page holds " << GetACP();
  IDispatch* control = makeControl();
  ASSERT_NE(control, nullptr);
  const std::wstring foreign = L"C:\\" + kCyrillic + L"\\";
  const struct {
    const wchar_t* name;
    WORD flags;
    std::vector<std::wstring> texts;
    std::vector<LONG> numbers;
  } cases[] = {
      {L"SetParentDir", DISPATCH_METHOD, {foreign}, {1, 0}},
      {L"Exists", DISPATCH_PROPERTYGET, {foreign}, {}},
      // "best fit" would name another file: the full-width "w" is not "w".
      {L"Exists", DISPATCH_PROPERTYGET, {windowsFolder() + L"\\" + kFullWidthW + L"in.ini"}, {}},
      {L"Preference", DISPATCH_PROPERTYGET, {L"Key" + kCyrillic}, {}},
      {L"Preference", DISPATCH_PROPERTYPUT, {L"WineCodePage", L"value " + kCyrillic}, {}},
      {L"Rename", DISPATCH_METHOD, {kCyrillic + L".jpg"}, {}},
      {L"AddUrlImage", DISPATCH_METHOD, {L"http://example.com/" + kCyrillic + L".jpg"}, {}},
      {L"SaveWindowLoc", DISPATCH_METHOD, {kCyrillic}, {}},
      {L"PromptForPath", DISPATCH_METHOD, {foreign, L"Pick a folder"}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(narrow(c.name));
    std::vector<VARIANT> args;
    for (const std::wstring& t : c.texts) args.push_back(textArgument(t));
    for (LONG n : c.numbers) args.push_back(longArgument(n));
    const Outcome got = call(control, c.name, c.flags, std::move(args));
    EXPECT_EQ(got.hr, DISP_E_EXCEPTION);
    EXPECT_EQ(got.scode, HRESULT_FROM_WIN32(ERROR_NO_UNICODE_TRANSLATION));
    EXPECT_EQ(got.description, kUnwritable);
  }
  // Nothing was stored, and the list of address pictures is still empty.
  EXPECT_EQ(
      call(control, L"Preference", DISPATCH_PROPERTYGET, {textArgument(L"WineCodePage")}).value,
      L"");
  VARIANT count;
  ASSERT_EQ(callByName(control, L"FileCount", DISPATCH_PROPERTYGET, {}, &count), S_OK);
  EXPECT_EQ(count.lVal, 0);

  // The subscription manager takes UTF-16 itself: the address goes there as
  // it came, and is no error.
  EXPECT_EQ(call(control, L"ScrapeUrl", DISPATCH_METHOD,
                 {textArgument(L"http://example.com/" + kCyrillic + L"/"), longArgument(1),
                  longArgument(0)})
                .hr,
            S_OK);
  control->Release();
}

// The linked-pictures list as the page stores it: an address beyond the code
// page would cost the whole list, so the page writes such characters as
// escapes of their UTF-8 bytes, and every address comes back.
TEST(CodePageText, AListOfAddressesKeepsEveryAddress) {
  if (codePageHolds(kCyrillic)) GTEST_SKIP() << "this code page holds " << GetACP();
  IDispatch* control = makeControl();
  ASSERT_NE(control, nullptr);
  const std::wstring asGiven =
      L"http://h/a.jpg\rhttp://h/" + kCyrillic + L".jpg\rhttp://h/c.jpg";
  const std::wstring asStored = L"http://h/a.jpg\rhttp://h/%D0%96.jpg\rhttp://h/c.jpg";
  EXPECT_EQ(call(control, L"Preference", DISPATCH_PROPERTYPUT,
                 {textArgument(L"+lmlkimg"), textArgument(asGiven)})
                .hr,
            DISP_E_EXCEPTION)
      << "refused whole, not stored in part or as nothing";
  ASSERT_EQ(call(control, L"Preference", DISPATCH_PROPERTYPUT,
                 {textArgument(L"+lmlkimg"), textArgument(asStored)})
                .hr,
            S_OK);
  EXPECT_EQ(call(control, L"Preference", DISPATCH_PROPERTYGET, {textArgument(L"+lmlkimg")}).value,
            asStored);
  call(control, L"Preference", DISPATCH_PROPERTYPUT,
       {textArgument(L"+lmlkimg"), textArgument(L"")});
  control->Release();
}

// A folder tree whose names hold "表" (0x95 0x5C in code page 932, its
// second byte a '\') and "ソ" (0x83 0x5C).
class DoubleByteTree {
 public:
  DoubleByteTree() {
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    root_ = std::wstring(temp) + L"lumorel-dbcs-" + std::to_wstring(GetCurrentProcessId());
    CreateDirectoryW(root_.c_str(), nullptr);
    CreateDirectoryW((root_ + L"\\\u8868").c_str(), nullptr);
    for (const wchar_t* name : {L"\\\u8868\\a.jpg", L"\\\u8868.jpg", L"\\\u30BD.gif"}) {
      HANDLE file = CreateFileW((root_ + name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
      CloseHandle(file);
    }
  }
  ~DoubleByteTree() {
    for (const wchar_t* name :
         {L"\\\u8868\\a.jpg", L"\\\u8868.jpg", L"\\\u30BD.gif", L"\\\u8868\u8868.jpg"}) {
      DeleteFileW((root_ + name).c_str());
    }
    RemoveDirectoryW((root_ + L"\\\u8868").c_str());
    RemoveDirectoryW(root_.c_str());
  }
  // Without a separator at its end.
  const std::wstring& root() const { return root_; }
  bool exists(const std::wstring& name) const {
    return GetFileAttributesW((root_ + name).c_str()) != INVALID_FILE_ATTRIBUTES;
  }

 private:
  std::wstring root_;
};

// Scans `folder` and gives the short names of its pictures; the cursor is
// back on the first.
std::set<std::wstring> scan(IDispatch* control, const std::wstring& folder, LONG subFolders) {
  EventRecorder events;
  EXPECT_NE(events.connect(control), 0u);
  EXPECT_EQ(call(control, L"SetParentDir", DISPATCH_METHOD,
                 {textArgument(folder), longArgument(subFolders), longArgument(0)})
                .hr,
            S_OK);
  EXPECT_TRUE(pumpUntil([&] { return events.count(300) == 1; })) << "no OnLoadDone";
  events.disconnect();
  VARIANT count;
  callByName(control, L"FileCount", DISPATCH_PROPERTYGET, {}, &count);
  std::set<std::wstring> names;
  for (LONG i = 0; i < count.lVal; ++i) {
    names.insert(call(control, L"CurrentShortName", DISPATCH_PROPERTYGET, {}).value);
    call(control, L"Next", DISPATCH_METHOD, {});
  }
  return names;
}

TEST(DoubleByteCodePage, PathsSplitWhereCharactersEnd) {
  // tools/test-windows runs this under a Japanese locale and says so; a run
  // that did not get the code page it asked for is a failure, not a skip.
  const char* asked = std::getenv("LUMOREL_CODE_PAGE");
  if (asked) {
    ASSERT_EQ(GetACP(), static_cast<UINT>(std::atoi(asked)));
  }
  if (GetACP() != 932) GTEST_SKIP() << "needs code page 932; this is " << GetACP();
  DoubleByteTree tree;
  IDispatch* control = makeControl();
  ASSERT_NE(control, nullptr);

  // The pictures' names, each whole; the folder "表" is a folder, not a
  // name that ends in a separator.
  EXPECT_EQ(scan(control, tree.root() + L"\\", 0),
            (std::set<std::wstring>{L"\u30BD.gif", L"\u8868.jpg"}));
  // A folder given without its separator gets one, though its last byte is
  // a '\'.
  EXPECT_EQ(scan(control, tree.root() + L"\\\u8868", 0), (std::set<std::wstring>{L"a.jpg"}));
  EXPECT_EQ(call(control, L"CurrentName", DISPATCH_PROPERTYGET, {}).value,
            L"file://" + tree.root() + L"\\\u8868\\a.jpg");

  // A new name that holds such a character is a plain name, and the file
  // stays in its folder.
  ASSERT_EQ(scan(control, tree.root() + L"\\", 0).size(), 2u);
  if (call(control, L"CurrentShortName", DISPATCH_PROPERTYGET, {}).value != L"\u8868.jpg") {
    call(control, L"Next", DISPATCH_METHOD, {});
  }
  ASSERT_EQ(call(control, L"CurrentShortName", DISPATCH_PROPERTYGET, {}).value, L"\u8868.jpg");
  EXPECT_EQ(call(control, L"Rename", DISPATCH_METHOD, {textArgument(L"\u8868\u8868.jpg")}).hr,
            S_OK);
  EXPECT_TRUE(tree.exists(L"\\\u8868\u8868.jpg"));
  EXPECT_FALSE(tree.exists(L"\\\u8868.jpg"));
  EXPECT_EQ(call(control, L"CurrentShortName", DISPATCH_PROPERTYGET, {}).value,
            L"\u8868\u8868.jpg");
  control->Release();
}

}  // namespace
}  // namespace lumorel::wine
