#include "shell/invoke_key.hpp"

#include <gtest/gtest.h>

#include <array>

#include "shell/builder.hpp"

namespace tavrino::shell {
namespace {

TEST(Z85, EncodesTheReferenceVector) {
    constexpr std::array<std::byte, 8> bytes{std::byte{0x86}, std::byte{0x4F}, std::byte{0xD2},
                                             std::byte{0x6F}, std::byte{0xB5}, std::byte{0x59},
                                             std::byte{0xF7}, std::byte{0x5B}};
    EXPECT_EQ(z85_encode(bytes), "HelloWorld");
}

TEST(Z85, EncodesTheExtremes) {
    std::array<std::byte, 4> zeros{};
    EXPECT_EQ(z85_encode(zeros), "00000");
    std::array<std::byte, 4> ones;
    ones.fill(std::byte{0xFF});
    EXPECT_EQ(z85_encode(ones), "%nSc0");
}

TEST(InvokeKey, IsTwentyZ85CharactersAndFreshForEveryBuilder) {
    const std::string alphabet =
        "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ.-:+=^!/*?&<>()[]{}@%$#";
    const ShellBuilder first = make_shell_builder();
    const ShellBuilder second = make_shell_builder();
    for (const ShellBuilder* b : {&first, &second}) {
        ASSERT_EQ(b->invoke_key.size(), INVOKE_KEY_LENGTH);
        EXPECT_EQ(b->invoke_key.find_first_not_of(alphabet), std::string::npos) << b->invoke_key;
    }
    EXPECT_NE(first.invoke_key, second.invoke_key);
}

}  // namespace
}  // namespace tavrino::shell
