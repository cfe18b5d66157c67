/*
 * Three escaping functions are checked against tables of inputs and exact outputs. PathSegment and
 * QueryValue escape one piece so that it cannot end its own part of the URL, while QueryText takes
 * a whole query and has to leave its & and = working.
 */
#include <gtest/gtest.h>

#include <string>

#include "AsaasUrl.h"

namespace QD::detail {
namespace {

struct Case {
  const char* in;
  const char* out;
};

TEST(UrlEncoding, IdentifierIsOnePathSegment) {
  // A lone "." or ".." is escaped because URL normalisation would treat it as a directory step;
  // "..." has no such meaning and stays.
  const Case cases[] = {
      {"cus_000005401844", "cus_000005401844"},
      {"pay_080225913252", "pay_080225913252"},
      {"sub_VXJBYgP2u0eO", "sub_VXJBYgP2u0eO"},
      {"a-b.c~d", "a-b.c~d"},
      {"", ""},
      {"..", "%2E%2E"},
      {".", "%2E"},
      {"...", "..."},
      {"../payments", "..%2Fpayments"},
      {"x?all=1", "x%3Fall%3D1"},
      {"x#frag", "x%23frag"},
      {"a b", "a%20b"},
      {"100%", "100%25"},
      {"a\r\nHost: evil", "a%0D%0AHost%3A%20evil"},
      {"\xC3\xA3", "%C3%A3"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(PathSegment(c.in), c.out);
  }
}

TEST(UrlEncoding, QueryValueCannotAddParameters) {
  const Case cases[] = {
      {"24971563792", "24971563792"},
      {"249.715.637-92", "249.715.637-92"},
      {"1&limit=100", "1%26limit%3D100"},
      {"1+2", "1%2B2"},
      {"1#x", "1%23x"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(QueryValue(c.in), c.out);
  }
}

TEST(UrlEncoding, FiltersKeepTheirParametersAndLoseWhatCannotStandInAQuery) {
  // A % before two hex digits is kept as an existing escape, so "a%20b" is not escaped twice. Any
  // other % becomes %25: "100%2" gives "100%252".
  const Case cases[] = {
      {"name=Marcelo&limit=100&offset=0", "name=Marcelo&limit=100&offset=0"},
      {"name=Jo\xC3\xA3o Silva&limit=100", "name=Jo%C3%A3o%20Silva&limit=100"},
      {"email=a@b.com", "email=a@b.com"},
      {"name=a%20b", "name=a%20b"},
      {"name=100%", "name=100%25"},
      {"name=100%2", "name=100%252"},
      {"name=%zz", "name=%25zz"},
      {"name=x#y", "name=x%23y"},
      {"name=x\ty\n", "name=x%09y%0A"},
      {"a=1&b=(2)*3", "a=1&b=(2)*3"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(QueryText(c.in), c.out);
  }
}

}  // namespace
}  // namespace QD::detail
