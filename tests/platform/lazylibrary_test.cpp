#include <gtest/gtest.h>

#include "platform/lazylibrary.h"

namespace {

TEST(LazyLibrary, OpensTheFirstNameThatLoadsAndCallsIntoIt) {
    NyLazyLibrary zlib({"libnosuchthing.so.9", "libz.so.1"});
    ASSERT_TRUE(zlib.IsLoaded()) << zlib.Error();
    EXPECT_EQ(zlib.Error(), "");
    unsigned long (*crc)(unsigned long, const unsigned char *, unsigned) = nullptr;
    ASSERT_TRUE(zlib.Resolve("crc32", crc));
    const unsigned char text[] = "123456789";
    EXPECT_EQ(crc(0, text, 9), 0xCBF43926ul); // the check value of CRC-32
}

TEST(LazyLibrary, AMissingLibraryOrFunctionIsAnErrorThatNamesIt) {
    NyLazyLibrary missing({"libnosuchthing.so.9", "libnorthisone.so.1"});
    EXPECT_FALSE(missing.IsLoaded());
    EXPECT_EQ(missing.Error().rfind("libnosuchthing.so.9 cannot be loaded", 0), 0u) << missing.Error();
    void (*fn)() = nullptr;
    EXPECT_FALSE(missing.Resolve("anything", fn));
    EXPECT_EQ(fn, nullptr);

    NyLazyLibrary zlib({"libz.so.1"});
    ASSERT_TRUE(zlib.IsLoaded());
    EXPECT_FALSE(zlib.Resolve("no_such_function_here", fn));
    EXPECT_EQ(zlib.Error(), "libz.so.1 lacks no_such_function_here");
}

} // namespace
