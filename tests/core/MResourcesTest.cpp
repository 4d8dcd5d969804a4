/*
 * Checks how a resource path is cut into name and type, and that looking up a resource by path or
 * by that name and type gives the same entry.
 */
#include "core/MResources.h"

#include <gtest/gtest.h>

namespace orva {
namespace {

TEST(ResourcesTest, NameAndTypeRule) {
  std::string name, type;
  ResourceNameAndType("Private\\Ini\\MCodetables.ini", name, type);
  EXPECT_EQ(name, "MCodetables");
  EXPECT_EQ(type, "INI");
  // The name stops at the first dot and the type starts after the last, so b is lost.
  ResourceNameAndType("Private\\x\\a.b.c", name, type);
  EXPECT_EQ(name, "a");
  EXPECT_EQ(type, "C");
}

TEST(ResourcesTest, LookupBySlashOrBackslash) {
  const TEmbeddedResource* r = FindEmbeddedResource("Private/Ini/Settings.ini");
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r, FindEmbeddedResource("Private\\Ini\\Settings.ini"));
  EXPECT_EQ(r, FindResourceByNameAndType("Settings", "INI"));
  EXPECT_EQ(FindEmbeddedResource("Private\\Ini\\Nothing.ini"), nullptr);
}

}  // namespace
}  // namespace orva
