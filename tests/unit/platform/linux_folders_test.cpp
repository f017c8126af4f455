// The XDG folder rules, the user's language and folder creation.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <optional>
#include <string>

#include "platform/folders.hpp"

namespace tavrino::platform {
namespace {

// Sets (or, with nothing, removes) an environment variable for one scope.
class ScopedVariable {
public:
    // The old value is copied before the change, because setenv and unsetenv may invalidate what
    // getenv returned. A variable that was unset leaves old_ without a value, which differs from
    // one set to an empty string.
    ScopedVariable(const char* name, std::optional<std::string> value) : name_(name) {
        if (const char* old = getenv(name)) old_ = old;
        if (value) {
            setenv(name, value->c_str(), 1);
        } else {
            unsetenv(name);
        }
    }
    // Scopes that nest on one name unwind in reverse order, so each puts back what it found.
    ~ScopedVariable() {
        if (old_) {
            setenv(name_, old_->c_str(), 1);
        } else {
            unsetenv(name_);
        }
    }
    // A copy would restore the variable a second time, possibly after a later change.
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    // Only the pointer is kept, so the name must outlive the object; the tests pass string
    // literals.
    const char* name_;
    std::optional<std::string> old_;
};

TEST(LinuxFolders, XdgVariablesWhenAbsoluteElseHome) {
    ScopedVariable home("HOME", "/home/ana");
    {
        ScopedVariable config("XDG_CONFIG_HOME", "/cfg");
        ScopedVariable data("XDG_DATA_HOME", "/data");
        EXPECT_EQ(roaming_app_data_base(), std::filesystem::path("/cfg"));
        EXPECT_EQ(local_app_data_base(), std::filesystem::path("/data"));
    }
    // A relative path, an empty value and an unset variable all count as not given, so the folders
    // come from HOME.
    for (std::optional<std::string> ignored :
         {std::optional<std::string>("relative/dir"), std::optional<std::string>(""),
          std::optional<std::string>()}) {
        ScopedVariable config("XDG_CONFIG_HOME", ignored);
        ScopedVariable data("XDG_DATA_HOME", ignored);
        EXPECT_EQ(roaming_app_data_base(), std::filesystem::path("/home/ana/.config"));
        EXPECT_EQ(local_app_data_base(), std::filesystem::path("/home/ana/.local/share"));
    }
}

TEST(LinuxFolders, NothingWithoutAnAbsoluteHome) {
    // Removed so that HOME is the only source left, whatever the environment of the test run
    // holds.
    ScopedVariable data("XDG_DATA_HOME", std::nullopt);
    for (std::optional<std::string> home :
         {std::optional<std::string>(), std::optional<std::string>("rel")}) {
        ScopedVariable home_variable("HOME", home);
        EXPECT_EQ(local_app_data_base(), std::nullopt);
    }
}

TEST(LinuxFolders, UserLocaleName) {
    struct Case {
        std::optional<std::string> lc_all, lc_messages, lang;
        std::string expected;
    };
    // The first value that is not empty wins, in the order LC_ALL, LC_MESSAGES, LANG. For
    // "de_CH.UTF-8@euro" the part from the dot on is dropped and the underscore becomes a hyphen:
    // "de-CH". The names C and POSIX hold no language and give "en-US", as does having no value.
    const Case cases[] = {
        {std::nullopt, std::nullopt, "fr_FR.UTF-8", "fr-FR"},
        {std::nullopt, std::nullopt, "de_CH.UTF-8@euro", "de-CH"},
        {std::nullopt, "it_IT", "fr_FR.UTF-8", "it-IT"},
        {"pt_BR.UTF-8", "it_IT", "fr_FR.UTF-8", "pt-BR"},
        {"", "", "es_ES", "es-ES"},  // empty values are skipped
        {std::nullopt, std::nullopt, "C.UTF-8", "en-US"},
        {std::nullopt, std::nullopt, "POSIX", "en-US"},
        {std::nullopt, std::nullopt, std::nullopt, "en-US"},
    };
    for (const Case& c : cases) {
        // All three are set or removed in every round, so the locale of the machine never leaks
        // into a case.
        ScopedVariable all("LC_ALL", c.lc_all);
        ScopedVariable messages("LC_MESSAGES", c.lc_messages);
        ScopedVariable lang("LANG", c.lang);
        EXPECT_EQ(user_locale_name(), c.expected) << c.lang.value_or("(unset)");
    }
}

TEST(LinuxFolders, CreateFolderTree) {
    const auto root = std::filesystem::path(testing::TempDir()) / "tavrino-folders-test";
    // The folder's name is fixed, so what an interrupted run left would make the tree exist before
    // it is created.
    std::filesystem::remove_all(root);
    const auto deep = root / "a" / "b" / "c";
    ASSERT_TRUE(create_folder_tree(deep).has_value());
    EXPECT_TRUE(std::filesystem::is_directory(deep));
    EXPECT_TRUE(create_folder_tree(deep).has_value());  // an existing folder is success

    std::ofstream(root / "file") << "x";
    // A regular file stands where a parent folder is needed, so the system reports that it is not
    // a directory.
    auto blocked = create_folder_tree(root / "file" / "sub");
    ASSERT_FALSE(blocked.has_value());
    EXPECT_NE(blocked.error().text.find("Not a directory"), std::string::npos)
        << blocked.error().text;
    std::filesystem::remove_all(root);
}

}  // namespace
}  // namespace tavrino::platform
