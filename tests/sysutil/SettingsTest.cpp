/*
 * Checks the settings reader against real files: which place is read, how lines turn into values,
 * and what the errors say. Most tests write a vortelle.conf in a temporary folder, set the search
 * path list through testing_seam, call a loader and compare its result or the text of its
 * Exception. That list is shared by the whole process, so the fixture sets it before each test and
 * clears it afterwards. The SettingsSearch tests work without the list and look at the standard
 * places, steering them with environment variables that are put back when the test ends.
 */
#include "sysutil/Settings.h"

#include "crypto/Encryption.h"
#include "sysutil/File.h"
#include "sysutil/SystemUtils.h"
#include "tests/support/Environment.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#endif

namespace vortelle {
namespace {

using test::TTempDir;

// Sets or unsets an environment variable for the life of the object.
class TEnvVar {
public:
    TEnvVar(const char* Name, const char* Value) : fName(Name) {
        // The old value is copied because the pointer from getenv may stop being valid once the
        // environment changes. A variable that was not set leaves fOld empty, which differs from
        // one that was set to an empty text.
        if (const char* old = std::getenv(Name)) {
            fOld = old;
        }
        if (Value != nullptr) {
            test::SetEnvironment(Name, Value);
        } else {
            test::UnsetEnvironment(Name);
        }
    }
    // Puts back the exact earlier state: a variable that did not exist is removed again, not left
    // behind with an empty value. Objects for the same variable may be nested, since they are
    // destroyed in reverse order.
    ~TEnvVar() {
        if (fOld) {
            test::SetEnvironment(fName, fOld->c_str());
        } else {
            test::UnsetEnvironment(fName);
        }
    }
    // A copy would restore the variable a second time, perhaps over a value set in between.
    TEnvVar(const TEnvVar&) = delete;
    TEnvVar& operator=(const TEnvVar&) = delete;

private:
    // Only the pointer is kept and the destructor uses it again, so the name must outlive the
    // object. The callers here pass string literals.
    const char* fName;
    std::optional<std::string> fOld;
};

// Points the search at three places in a temporary folder: first/, second/
// and third/, each with a vortelle.conf that the test may write.
class SettingsTest : public testing::Test {
protected:
    // Only paths are set here. No folder or file exists at any of the three places until a test
    // makes one, and several tests begin by checking exactly that state.
    void SetUp() override {
        fPaths = {Place("first"), Place("second"), Place("third")};
        testing_seam::SetSettingsSearchPaths(fPaths);
    }
    void TearDown() override { testing_seam::ClearSettingsSearchPaths(); }

    // Builds the path without touching the disk. Tests that need something other than a plain file
    // there create the parent folder themselves.
    std::filesystem::path Place(const char* Name) const {
        return fDir.Path() / Name / "vortelle.conf";
    }
    std::filesystem::path WriteConf(const char* Place, std::string_view Text) const {
        return fDir.Write(std::filesystem::path(Place) / "vortelle.conf", Text);
    }

    // The message of the Exception that Call throws.
    template <class F> static std::string ErrorOf(F Call) {
        // Only Exception is caught. Anything else that Call throws leaves the helper and is
        // reported by GoogleTest as a failure of the test.
        try {
            Call();
        } catch (const Exception& error) {
            return error.what();
        }
        // ADD_FAILURE is used because the fatal FAIL cannot stand in a function that returns a
        // value. The test goes on with an empty message, so a comparison with the expected text
        // usually fails as well.
        ADD_FAILURE() << "no Exception thrown";
        return {};
    }

    TTempDir fDir;
    std::vector<std::filesystem::path> fPaths;
};

// The pass phrase is every byte after "=" to the end of the line, without the
// blanks around it: no quoting, escapes, lists or comments inside a value,
// and bytes that are not UTF-8 are kept.
TEST_F(SettingsTest, PassphraseComesThroughVerbatim) {
    // Each Line goes into a file as it stands, followed by a line feed. With "==a=b=" the first
    // equals sign ends the key and the rest, "=a=b=", is the value. The "crlf\r" case therefore
    // ends in CR LF on disk, and the CR must not become part of the pass phrase.
    const struct {
        const char* Name;
        std::string Line;
        std::string Expected;
    } cases[] = {
        {"guid", "DerujveHuwcjxjdom=9N0U4J88-26T4-4B3M-0H11-7C0C6J4Q59S1",
         "3E1A7C20-46B8-4F1D-8E02-1C9B5A7E64D3"},
        {"commas", "DefaultPassphrase=one, two,three", "one, two,three"},
        {"quotes", "DefaultPassphrase=\"quoted\" and \"not\"", "\"quoted\" and \"not\""},
        {"comment marks", "DefaultPassphrase=a;b #c", "a;b #c"},
        {"backslashes", "DefaultPassphrase=C:\\x\\n\\\\", "C:\\x\\n\\\\"},
        {"equals signs", "DefaultPassphrase==a=b=", "=a=b="},
        {"blanks around", "  DefaultPassphrase \t=  inner  blanks \t", "inner  blanks"},
        {"latin-1", "DefaultPassphrase=caf\xE9", "caf\xE9"},
        {"utf-8", "DefaultPassphrase=caf\xC3\xA9 \xE2\x82\xAC", "caf\xC3\xA9 \xE2\x82\xAC"},
        {"carriage return", "DefaultPassphrase=crlf\r", "crlf"},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // A file of its own for each case: QSettings caches what it has read.
        const std::string place = "case" + std::to_string(n++);
        // The line under test sits between two other sections. The last one sets the same key to
        // "elsewhere", so a reader that ignored sections or let the last key win would return that
        // instead.
        const std::filesystem::path path =
            WriteConf(place.c_str(), "; a comment\n[Display]\nCodePage=1252\n[Decryption]\n" +
                                         c.Line + "\n[Other]\nDefaultPassphrase=elsewhere\n");
        testing_seam::SetSettingsSearchPaths({path});
        EXPECT_EQ(LoadDefaultPassphrase(), c.Expected);
    }
}

TEST_F(SettingsTest, FirstExistingPlaceWins) {
    // The first two places are still empty, so the search has to walk on to the last one.
    WriteConf("third", "[Decryption]\nDefaultPassphrase=third\n");
    EXPECT_EQ(LoadDefaultPassphrase(), "third");
    EXPECT_EQ(SettingsFilePath(), fPaths[2]);

    // The paths are not set again: the new file at an earlier place must win on the very next
    // call, which shows that the search is repeated and its earlier answer is not kept.
    WriteConf("second", "[Decryption]\nDefaultPassphrase=second\n");
    EXPECT_EQ(LoadDefaultPassphrase(), "second");

    // The first file wins even when it lacks the key: no silent fallback.
    testing_seam::SetSettingsSearchPaths({Place("fourth"), fPaths[1]});
    WriteConf("fourth", "[Display]\nCodePage=1250\n");
    EXPECT_NE(ErrorOf([] { LoadDefaultPassphrase(); }).find("does not set"), std::string::npos);
}

// Only a place where nothing exists passes on to the next. Anything else
// there is where the settings were meant to be: when it cannot be read, that
// is the error, as for an unreadable file, never a silent fallback.
TEST_F(SettingsTest, OnlyAPlaceWhereNothingExistsIsPassedOver) {
    // This is the fallback behind every case below. Getting "second" means the place under test
    // was passed over; an error naming that place means it was not.
    WriteConf("second", "[Decryption]\nDefaultPassphrase=second\n");
    // Make receives the full path of the settings file, so parent_path() is the folder around it.
    // In "a file where the folder would be" that parent is a regular file, so nothing can exist
    // below it and the place counts as empty. In "a folder" the name vortelle.conf itself belongs
    // to a directory, which does exist and is therefore an error.
    const struct {
        const char* Name;
        void (*Make)(const std::filesystem::path& Place);
        std::string Reason; // empty: passed over
    } cases[] = {
        {"no folder", [](const std::filesystem::path&) {}, ""},
        {"no file in the folder",
         [](const std::filesystem::path& Place) {
             std::filesystem::create_directories(Place.parent_path());
         },
         ""},
        {"a file where the folder would be",
         [](const std::filesystem::path& Place) { std::ofstream(Place.parent_path()) << "x"; }, ""},
        {"a folder",
         [](const std::filesystem::path& Place) { std::filesystem::create_directories(Place); },
         SystemErrorDescription(EISDIR)},
#ifndef _WIN32
        {"a broken link",
         [](const std::filesystem::path& Place) {
             std::filesystem::create_directories(Place.parent_path());
             // The target is relative to the folder of the link, where no missing.conf is ever
             // made. The link itself exists, so the place is not an empty one although following
             // it finds nothing.
             std::filesystem::create_symlink("missing.conf", Place);
         },
         "Broken symbolic link (its target does not exist)"},
        {"a link to a folder",
         [](const std::filesystem::path& Place) {
             std::filesystem::create_directories(Place.parent_path() / "folder");
             std::filesystem::create_symlink("folder", Place);
         },
         SystemErrorDescription(EISDIR)},
        {"a link to itself",
         [](const std::filesystem::path& Place) {
             std::filesystem::create_directories(Place.parent_path());
             // The link's target is its own name in its own folder, so resolving it never ends and
             // the system gives up with ELOOP.
             std::filesystem::create_symlink(Place.filename(), Place);
         },
         SystemErrorDescription(ELOOP)},
#endif
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // Every case gets a folder of its own, place0, place1 and so on, because the things made
        // at the path exclude one another.
        const std::filesystem::path place = Place(("place" + std::to_string(n++)).c_str());
        c.Make(place);
        testing_seam::SetSettingsSearchPaths({place, fPaths[1]});
        if (c.Reason.empty()) {
            EXPECT_EQ(SettingsFilePath(), fPaths[1]);
            EXPECT_EQ(LoadDefaultPassphrase(), "second");
            continue;
        }
        // Finding the file and reading it are separate steps: the path is reported even though the
        // loaders then fail on it.
        EXPECT_EQ(SettingsFilePath(), place);
        const std::string expected =
            "Cannot read settings file \"" + place.string() + "\". " + c.Reason;
        // All three loaders must give the same message. For the code page and the named pass
        // phrases this matters most, since they treat a missing file as "nothing configured" and
        // must not do so for an unreadable one.
        EXPECT_EQ(ErrorOf([] { LoadDefaultPassphrase(); }), expected);
        EXPECT_EQ(ErrorOf([] { ConfiguredCodePage(); }), expected);
        EXPECT_EQ(ErrorOf([] { LoadNamedPassphrases(); }), expected);
    }
}

// LF, CR LF and a lone CR each end a line, whichever system wrote the file.
TEST_F(SettingsTest, LfCrLfAndALoneCrEachEndALine) {
    // The comment comes first on purpose. If a lone CR did not end a line, the whole CR file would
    // be one long comment and no key would be found. The closing [Other] section shows that
    // section headers are recognised after each kind of break too.
    const std::vector<std::string> lines = {"; a comment",
                                            "[Display]",
                                            "CodePage=1251",
                                            "[Decryption]",
                                            "DefaultPassphrase= pass phrase ",
                                            "Passphrase.B=b",
                                            "[Other]",
                                            "DefaultPassphrase=elsewhere"};
    const struct {
        const char* Name;
        std::vector<std::string> Breaks; // used in turn after each line
        bool LastLineEnds = true;
    } cases[] = {
        {"LF", {"\n"}},
        {"CR LF", {"\r\n"}},
        {"CR", {"\r"}},
        {"LF CR (two breaks)", {"\n\r"}},
        {"mixed", {"\r", "\n", "\r\n", "\r\r"}},
        {"CR, no break at the end", {"\r"}, false},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        std::string text;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            text += lines[i];
            if (i + 1 < lines.size() || c.LastLineEnds) {
                text += c.Breaks[i % c.Breaks.size()];
            }
        }
        const std::string place = "breaks" + std::to_string(n++);
        testing_seam::SetSettingsSearchPaths({WriteConf(place.c_str(), text)});
        EXPECT_EQ(LoadDefaultPassphrase(), "pass phrase");
        EXPECT_EQ(ConfiguredCodePage(), 1251);
        const std::vector<TNamedPassphrase> named = LoadNamedPassphrases();
        // Fatal, because the next lines index the first element and must not run on an empty list.
        ASSERT_EQ(named.size(), 1U);
        EXPECT_EQ(named[0].Name, "B");
        EXPECT_EQ(*named[0].Passphrase, "b");
    }
}

TEST_F(SettingsTest, ErrorsNameThePlacesAndTheKeyButNeverThePassphrase) {
    const std::string secret = "S3cr3t-Pass";
    // No file exists yet, so the message has to list every place that was searched, as well as the
    // key that was wanted.
    const std::string noFile = ErrorOf([] { LoadDefaultPassphrase(); });
    for (const auto& path : fPaths) {
        EXPECT_NE(noFile.find("\"" + path.string() + "\""), std::string::npos) << noFile;
    }
    EXPECT_NE(noFile.find("[Decryption] DefaultPassphrase"), std::string::npos) << noFile;

    // The secret is put where a careless message might quote it: under the right key in the wrong
    // section, under names that differ only in case, under a neighbouring key, and on a line
    // without an equals sign. The "blank" case holds no secret; it shows that a value of blanks
    // alone counts as empty.
    const struct {
        const char* Place;
        std::string Text;
        const char* Expected;
    } cases[] = {
        {"missing", "[Other]\nDefaultPassphrase=" + secret + "\n",
         "does not set [Decryption] DefaultPassphrase"},
        {"wrongcase", "[decryption]\ndefaultpassphrase=" + secret + "\n",
         "does not set [Decryption] DefaultPassphrase"},
        {"empty", "[Decryption]\nDefaultPassphrase=\nSecret=" + secret + "\n",
         "sets an empty [Decryption] DefaultPassphrase"},
        {"blank", "[Decryption]\nDefaultPassphrase=   \n",
         "sets an empty [Decryption] DefaultPassphrase"},
        {"nokey", "[Decryption]\nDefaultPassphrase " + secret + "\n",
         "does not set [Decryption] DefaultPassphrase"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Place);
        const std::filesystem::path path = WriteConf(c.Place, c.Text);
        testing_seam::SetSettingsSearchPaths({path});
        const std::string message = ErrorOf([] { LoadDefaultPassphrase(); });
        EXPECT_NE(message.find("\"" + path.string() + "\""), std::string::npos) << message;
        EXPECT_NE(message.find(c.Expected), std::string::npos) << message;
        EXPECT_EQ(message.find(secret), std::string::npos) << message;
    }
}

// Further pass phrases come in the order of the file, each verbatim like
// DefaultPassphrase; only [Decryption] "Passphrase.<Name>" keys count.
TEST_F(SettingsTest, NamedPassphrasesInFileOrder) {
    // Having no file is no error here, unlike for LoadDefaultPassphrase: further pass phrases are
    // optional.
    EXPECT_TRUE(LoadNamedPassphrases().empty()); // no settings file at all
    using TList = std::vector<std::pair<std::string, std::string>>;
    // Expected is a list of pairs, not a map, so that the order is compared too. For A=1, B=2, A=3
    // the result is A=3 and then B=2: the name keeps its first position and takes its last value.
    // A later empty value removes the name, so A=1 followed by "A=" leaves nothing.
    const struct {
        const char* Name;
        std::string Text;
        TList Expected;
    } cases[] = {
        {"none", "[Decryption]\nDefaultPassphrase=d\n", {}},
        {"file order",
         "[Decryption]\nPassphrase.Zulu=z\nDefaultPassphrase=d\nPassphrase.Alpha=a\n",
         {{"Zulu", "z"}, {"Alpha", "a"}}},
        {"verbatim values",
         "[Decryption]\nPassphrase.X  = a;b #c, \"d\" =e \r\nPassphrase.L=caf\xE9\n",
         {{"X", "a;b #c, \"d\" =e"}, {"L", "caf\xE9"}}},
        {"names are case-sensitive",
         "[Decryption]\nPassphrase.site=1\nPassphrase.Site=2\n",
         {{"site", "1"}, {"Site", "2"}}},
        {"names keep inner blanks and dots",
         "[Decryption]\nPassphrase.Site B.2=x\n",
         {{"Site B.2", "x"}}},
        {"a later line replaces the value, not the place",
         "[Decryption]\nPassphrase.A=1\nPassphrase.B=2\nPassphrase.A=3\n",
         {{"A", "3"}, {"B", "2"}}},
        {"an empty name or value sets none",
         "[Decryption]\nPassphrase.=x\nPassphrase.E=\nPassphrase.F=  \nPassphrase.G=g\n",
         {{"G", "g"}}},
        {"an emptied name sets none", "[Decryption]\nPassphrase.A=1\nPassphrase.A=\n", {}},
        {"other sections and keys",
         "[Other]\nPassphrase.O=o\n[decryption]\nPassphrase.L=l\n"
         "[Decryption]\npassphrase.P=p\nPassphrase=q\nPassphraseX=r\nPassphrase.K=k\n",
         {{"K", "k"}}},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::string place = "named" + std::to_string(n++);
        testing_seam::SetSettingsSearchPaths({WriteConf(place.c_str(), c.Text)});
        TList got;
        for (const TNamedPassphrase& named : LoadNamedPassphrases()) {
            got.emplace_back(named.Name, *named.Passphrase);
        }
        EXPECT_EQ(got, c.Expected);
    }
}

// Highlight rules come as named pass phrases do: [Highlight] "Rule.<Name>"
// lines in the order of the file, each rule verbatim.
TEST_F(SettingsTest, HighlightRuleLinesInFileOrder) {
    EXPECT_TRUE(LoadHighlightRuleLines().empty()); // no settings file at all
    using TList = std::vector<std::pair<std::string, std::string>>;
    // The rule text is returned uninterpreted. A semicolon at the start of a line switches that
    // line off, as for Rule.Off, while "#" and ";" inside a value are kept, as in "#8B4513 word
    // case: DB=1;#2". Only blanks and the CR around the value are dropped.
    const struct {
        const char* Name;
        std::string Text;
        TList Expected;
    } cases[] = {
        {"none", "[Decryption]\nDefaultPassphrase=d\n", {}},
        {"file order, verbatim",
         "[Highlight]\nRule.Pay = red line: Payment gateway returned 502 \r\n"
         "; Rule.Off=red: x\nRule.Db=#8B4513 word case: DB=1;#2\n",
         {{"Pay", "red line: Payment gateway returned 502"}, {"Db", "#8B4513 word case: DB=1;#2"}}},
        {"a later line replaces the rule, not the place",
         "[Highlight]\nRule.A=red: a\nRule.B=blue: b\nRule.A=green: a\n",
         {{"A", "green: a"}, {"B", "blue: b"}}},
        {"an empty name or rule sets none",
         "[Highlight]\nRule.=red: x\nRule.E=\nRule.A=red: a\nRule.A=\nRule.G=grey: g\n",
         {{"G", "grey: g"}}},
        {"other sections and keys",
         "[Decryption]\nRule.D=red: d\n[highlight]\nRule.L=red: l\n"
         "[Highlight]\nrule.P=red: p\nRule=red: q\nRuleX=red: r\nRule.K=red: k\n",
         {{"K", "red: k"}}},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::string place = "rules" + std::to_string(n++);
        testing_seam::SetSettingsSearchPaths({WriteConf(place.c_str(), c.Text)});
        TList got;
        for (const THighlightRuleLine& rule : LoadHighlightRuleLines()) {
            got.emplace_back(rule.Name, rule.Rule);
        }
        EXPECT_EQ(got, c.Expected);
    }
}

#ifndef _WIN32
// Each file is refused for what it is, before its content counts. The large one has a valid key
// followed by a comment line of 2 MiB, so its size is the only reason to refuse it.
TEST_F(SettingsTest, FilesThatAreNoSettingsFilesAreRefused) {
    // Far too large to be a settings file, though it starts like one.
    const std::filesystem::path large = WriteConf("large", "[Decryption]\nDefaultPassphrase=x\n;" +
                                                               std::string(2 << 20, 'x') + "\n");
    const std::filesystem::path locked = WriteConf("locked", "[Decryption]\nDefaultPassphrase=x\n");
    // Leaves write permission only, so even the owner cannot open the file for reading. Removing
    // it later still works, as that depends on the permissions of the folder.
    std::filesystem::permissions(locked, std::filesystem::perms::owner_write);
    const std::filesystem::path lockedLarge = WriteConf("lockedlarge", std::string(2 << 20, 'x'));
    std::filesystem::permissions(lockedLarge, std::filesystem::perms::owner_write);
    const std::filesystem::path device = Place("device");
    std::filesystem::create_directories(device.parent_path());
    // Reading /dev/zero never reaches an end, so a reader without a check of the file type would
    // not stop. The device is reached through a link, so the type that counts is that of the
    // target.
    std::filesystem::create_symlink("/dev/zero", device);
    const std::filesystem::path socketPlace = Place("socket");
    std::filesystem::create_directories(socketPlace.parent_path());
    const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // sun_path is a small fixed array. The length must be strictly less than its size so that one
    // zero byte from the initialisation remains as terminator; a very long temporary folder path
    // makes the test stop here.
    ASSERT_LT(socketPlace.native().size(), sizeof address.sun_path);
    socketPlace.native().copy(address.sun_path, socketPlace.native().size());
    // Binding is what creates the socket file at the path. Nothing listens on it or connects to
    // it.
    ASSERT_EQ(::bind(sock, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);

    const struct {
        std::filesystem::path Path;
        const char* Reason;
        // Set where the refusal depends on permissions, which do not stop root. The locked large
        // file does not need it, because its size is refused for root as well.
        bool RootReadsIt = false;
    } cases[] = {
        {large, "File too large"},
        {device, "Not a regular file"},
        {socketPlace, "Not a regular file"},
        {locked, "Permission denied", true},
        // Its size is looked at before whether it can be read.
        {lockedLarge, "File too large"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Path);
        if (c.RootReadsIt && ::geteuid() == 0) {
            continue; // root reads files whatever their permissions
        }
        testing_seam::SetSettingsSearchPaths({c.Path});
        const std::string expected =
            "Cannot read settings file \"" + c.Path.string() + "\". " + c.Reason;
        EXPECT_EQ(ErrorOf([] { LoadDefaultPassphrase(); }), expected);
        EXPECT_EQ(ErrorOf([] { ConfiguredCodePage(); }), expected);
        EXPECT_EQ(ErrorOf([] { LoadNamedPassphrases(); }), expected);
    }
    ::close(sock);
}

// Opening a FIFO for reading normally blocks until a writer appears, and none ever does here. A
// reader that simply opened the file would hang the test instead of failing it.
TEST_F(SettingsTest, SettingsFileThatIsAFifoIsRefusedWithoutWaiting) {
    std::filesystem::create_directories(fPaths[0].parent_path());
    ASSERT_EQ(::mkfifo(fPaths[0].c_str(), 0600), 0);
    const std::string expected =
        "Cannot read settings file \"" + fPaths[0].string() + "\". Not a regular file";
    EXPECT_EQ(ErrorOf([] { LoadDefaultPassphrase(); }), expected);
    EXPECT_EQ(ErrorOf([] { ConfiguredCodePage(); }), expected);
}
#else
// Windows has no FIFOs, sockets in folders or Unix permissions (and devices
// do not exist as files): a file far too large is refused.
TEST_F(SettingsTest, WindowsFilesThatAreNoSettingsFilesAreRefused) {
    // The 2 MiB are a comment line after a valid key, so the content alone would give no reason to
    // refuse the file.
    const std::filesystem::path large = WriteConf("large", "[Decryption]\nDefaultPassphrase=x\n;" +
                                                               std::string(2 << 20, 'x') + "\n");
    const struct {
        std::filesystem::path Path;
        const char* Reason;
    } cases[] = {
        {large, "File too large"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Path.string());
        testing_seam::SetSettingsSearchPaths({c.Path});
        const std::string expected =
            "Cannot read settings file \"" + c.Path.string() + "\". " + c.Reason;
        EXPECT_EQ(ErrorOf([] { LoadDefaultPassphrase(); }), expected);
        EXPECT_EQ(ErrorOf([] { ConfiguredCodePage(); }), expected);
    }
}
#endif

TEST_F(SettingsTest, CodePageMustBeAPositiveWholeNumber) {
    EXPECT_EQ(ConfiguredCodePage(), std::nullopt); // no settings file at all
    // The nullptr case has a file with [Display] but no CodePage line. That means "not configured"
    // just as a missing file does, and is not an error.
    const struct {
        const char* Value; // nullptr: no CodePage line
        std::optional<int> Expected;
    } good[] = {{nullptr, std::nullopt}, {"1251", 1251}, {" 932 ", 932}, {"874", 874}};
    // The whole value must be decimal digits: a sign, a hexadecimal prefix, a fraction or trailing
    // letters are errors and are not cut down to the part that would parse. Zero is just outside
    // the allowed range, and 99999999999 is beyond the 2147483647 that a 32-bit int can hold.
    const char* bad[] = {"", "abc", "-5", "0", "+1252", "12x", "0x4E4", "1252.0", "99999999999"};
    // The counter runs on through both loops, giving good0 to good3 and then bad4 to bad12.
    int n = 0;
    for (const auto& c : good) {
        SCOPED_TRACE(c.Value ? c.Value : "(none)");
        const std::string place = "good" + std::to_string(n++);
        const std::string line = c.Value ? std::string("CodePage=") + c.Value + "\n" : "";
        testing_seam::SetSettingsSearchPaths({WriteConf(place.c_str(), "[Display]\n" + line)});
        EXPECT_EQ(ConfiguredCodePage(), c.Expected);
    }
    for (const char* value : bad) {
        SCOPED_TRACE(value);
        const std::string place = "bad" + std::to_string(n++);
        const std::filesystem::path path =
            WriteConf(place.c_str(), std::string("[Display]\nCodePage=") + value + "\n");
        testing_seam::SetSettingsSearchPaths({path});
        const std::string message = ErrorOf([] { ConfiguredCodePage(); });
        EXPECT_NE(message.find("\"" + path.string() + "\""), std::string::npos) << message;
        EXPECT_NE(message.find("[Display] CodePage"), std::string::npos) << message;
        // Unlike a pass phrase, the rejected value is quoted in the message, so that the user can
        // see what was read.
        EXPECT_NE(message.find(std::string("\"") + value + "\""), std::string::npos) << message;
    }
}

TEST_F(SettingsTest, InstalledSourceReadsTheFileOnlyWhenUsed) {
    InstallDefaultPassphraseSource(); // no settings file yet: no error
    const ByteString plain = "A line of a log.\nAnd a second, longer line.\n";
    // A caller with its own pass phrase never needs the file.
    EXPECT_EQ(DecryptData(EncryptData(plain, "own", "", "SHA1"), "own", "", "SHA1"), plain);
    // The missing file shows only now, when the default is really asked for.
    EXPECT_THROW(DefaultPassphrase(), Exception);

    // The failed attempt above must not be remembered: the source searches again and finds the
    // file written since, without being installed a second time.
    WriteConf("second", "[Decryption]\nDefaultPassphrase=from the file\n");
    EXPECT_EQ(DefaultPassphrase(), "from the file");
    EXPECT_EQ(DecryptData(EncryptData(plain, "from the file", "", "SHA1"), "", "", "SHA1"), plain);
}

#ifndef _WIN32
TEST(SettingsSearch, PlacesInOrder) {
    // Without this the list set for tests would hide the standard places.
    testing_seam::ClearSettingsSearchPaths();
    const std::filesystem::path beside = ExecutablePath().parent_path() / "vortelle.conf";
    const std::filesystem::path system =
        std::filesystem::path(VORTELLE_SYSCONFDIR) / "vortelle/vortelle.conf";
    {
        // The inner block ends the life of this object, so the variable is back to its earlier
        // state before the cases below set it again.
        const TEnvVar xdg("XDG_CONFIG_HOME", "/xdg/config");
        EXPECT_EQ(SettingsSearchPaths(),
                  (std::vector<std::filesystem::path>{beside, "/xdg/config/vortelle/vortelle.conf",
                                                      system}));
    }
    // An unset, empty or relative XDG_CONFIG_HOME means ~/.config.
    const TEnvVar home("HOME", "/home/someone");
    // The cast gives the null pointer the same type as the literals; without it the compiler could
    // not deduce one element type for the braced list.
    for (const char* value : {static_cast<const char*>(nullptr), "", "relative/config"}) {
        SCOPED_TRACE(value ? value : "(unset)");
        const TEnvVar xdg("XDG_CONFIG_HOME", value);
        // A relative value is ignored altogether and not resolved against the current folder, so
        // all three cases expect the same path under HOME.
        EXPECT_EQ(SettingsSearchPaths(),
                  (std::vector<std::filesystem::path>{
                      beside, "/home/someone/.config/vortelle/vortelle.conf", system}));
    }
}
#else
TEST(SettingsSearch, WindowsPlacesInOrder) {
    testing_seam::ClearSettingsSearchPaths();
    const std::filesystem::path beside = ExecutablePath().parent_path() / "vortelle.conf";
    const TEnvVar appData("APPDATA", "C:\\Users\\someone\\AppData\\Roaming");
    const TEnvVar programData("PROGRAMDATA", "C:\\ProgramData");
    EXPECT_EQ(SettingsSearchPaths(),
              (std::vector<std::filesystem::path>{
                  beside, "C:\\Users\\someone\\AppData\\Roaming\\Vortelle\\vortelle.conf",
                  "C:\\ProgramData\\Vortelle\\vortelle.conf"}));
    // An unset or relative folder is left out.
    const TEnvVar relative("APPDATA", "relative\\folder");
    const TEnvVar unset("PROGRAMDATA", nullptr);
    // Only the place beside the program is left: a folder that cannot be used is dropped, with no
    // substitute as there is for XDG_CONFIG_HOME.
    EXPECT_EQ(SettingsSearchPaths(), std::vector<std::filesystem::path>{beside});
}
#endif

// The build puts the shipped settings file beside the executables, this test
// program included.
TEST(SettingsSearch, ShippedFileBesideTheExecutableIsFound) {
    testing_seam::ClearSettingsSearchPaths();
    // The place beside the program is searched first, so settings in the user's or the system's
    // folder cannot change the outcome.
    EXPECT_EQ(SettingsFilePath(), ExecutablePath().parent_path() / "vortelle.conf");
    // This value must match the one in the shipped settings file, so the two have to be changed
    // together.
    EXPECT_EQ(LoadDefaultPassphrase(), "3E1A7C20-46B8-4F1D-8E02-1C9B5A7E64D3");
    // The shipped file leaves the code page unset; adding a CodePage line to it would make this
    // check fail.
    EXPECT_EQ(ConfiguredCodePage(), std::nullopt);
}

} // namespace
} // namespace vortelle
