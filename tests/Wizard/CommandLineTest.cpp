/*
 * Runs ParseWizardCommandLine over tables of arguments. /F, /DEL, /B, /BR and /FC are read in any
 * case, and keys are comma lists that may spread over several arguments. Anything that is not a
 * switch is joined into a path. Malformed keys give WizardMode::Invalid, with no keys and a
 * message saying nothing was changed. A last test checks WizardTitle for each mode.
 */
#include "WizardCommandLine.h"

#include <gtest/gtest.h>

using namespace brv;

namespace {

struct SwitchCase {
    const char* name;
    QStringList arguments;
    WizardMode mode;
    QList<qint32> keys;
    QString path;
};

// Makes gtest print the case's name instead of dumping the struct's bytes.
void PrintTo(const SwitchCase& c, std::ostream* out) {
    *out << c.name;
}

class SwitchTable : public ::testing::TestWithParam<SwitchCase> {};

TEST_P(SwitchTable, SelectsItsModeAndKeys) {
    const SwitchCase& c = GetParam();
    const WizardRequest request = ParseWizardCommandLine(c.arguments);
    EXPECT_EQ(request.Mode, c.mode);
    EXPECT_EQ(request.Keys, c.keys);
    EXPECT_EQ(request.Path, c.path);
    // A valid line never carries an error message.
    EXPECT_TRUE(request.Error.isEmpty());
}

// Keys may be padded, split over arguments, or joined with the switch in one argument. /B followed
// by text in the same argument is a path, not a switch. Pieces of a path are joined with one
// space, quotes stay, and an unknown switch such as /X is taken as a path.
const SwitchCase kSwitches[] = {
    {"Nothing", {}, WizardMode::None, {}, {}},
    {"OnlyBlanks", {"  ", " "}, WizardMode::None, {}, {}},
    {"NewMedia", {"/F", "12,13,14"}, WizardMode::NewMedia, {12, 13, 14}, {}},
    {"NewMediaLowerCase", {"/f", "7"}, WizardMode::NewMedia, {7}, {}},
    {"NewMediaOddSpacing", {"/F", " 12 , 13", "14 "}, WizardMode::NewMedia, {12, 13, 14}, {}},
    {"NewMediaAsOneArgument", {"/F 12,13"}, WizardMode::NewMedia, {12, 13}, {}},
    {"NewMediaWithoutKeys", {"/F"}, WizardMode::NewMedia, {}, {}},
    {"Remove", {"/DEL", "5"}, WizardMode::RemoveChannel, {5}, {}},
    {"RemoveOneArgument", {" /del  5 "}, WizardMode::RemoveChannel, {5}, {}},
    {"ChooseFolder", {"/B"}, WizardMode::NewChannel, {}, {}},
    {"ConsoleChooseFolder", {"/BR"}, WizardMode::NewChannel, {}, {}},
    {"ConsoleChooseFolderLowerCase", {"/br"}, WizardMode::NewChannel, {}, {}},
    {"FolderChange", {"/FC", "3,4"}, WizardMode::FolderChange, {3, 4}, {}},
    {"FolderChangeLowerCase", {"/fc", "3"}, WizardMode::FolderChange, {3}, {}},
    {"FolderChangeWithoutKeys", {"/FC", "  "}, WizardMode::FolderChange, {}, {}},
    {"PathWithSlashB", {"/home/b/media"}, WizardMode::FolderChannel, {}, "/home/b/media"},
    {"PathWithSlashF", {"/f/music/FC"}, WizardMode::FolderChannel, {}, "/f/music/FC"},
    {"PathWithSlashBR", {"/srv/BR/x"}, WizardMode::FolderChannel, {}, "/srv/BR/x"},
    {"PathStartingLikeASwitch", {"/B Music"}, WizardMode::FolderChannel, {}, "/B Music"},
    {"QuotedPathKeepsQuotes",
     {"\"/home/u/My Media\""},
     WizardMode::FolderChannel,
     {},
     "\"/home/u/My Media\""},
    {"PathInPieces", {"/home/u/My", "Media"}, WizardMode::FolderChannel, {}, "/home/u/My Media"},
    {"UnknownSwitchIsAPath", {"/X"}, WizardMode::FolderChannel, {}, "/X"},
};

INSTANTIATE_TEST_SUITE_P(Wizard, SwitchTable, ::testing::ValuesIn(kSwitches),
                         [](const auto& info) { return std::string(info.param.name); });

struct BadCase {
    const char* name;
    QStringList arguments;
};

class RefusedSwitch : public ::testing::TestWithParam<BadCase> {};

TEST_P(RefusedSwitch, IsRefusedWithAMessage) {
    const WizardRequest request = ParseWizardCommandLine(GetParam().arguments);
    // A refused line yields no keys, so nothing is acted on.
    EXPECT_EQ(request.Mode, WizardMode::Invalid);
    EXPECT_TRUE(request.Keys.isEmpty());
    EXPECT_TRUE(request.Error.contains("Nothing was changed.")) << request.Error.toStdString();
}

// Refused: words, negative or over-large numbers, SQL-like text, /DEL without a key or with two,
// and a fraction.
const BadCase kBad[] = {
    {"NewMediaWithWords", {"/F", "12,abc"}},  {"NewMediaNegative", {"/F", "-3"}},
    {"NewMediaSql", {"/F", "1) or (1=1"}},    {"NewMediaTooLarge", {"/F", "99999999999"}},
    {"RemoveWithoutKey", {"/DEL"}},           {"RemoveWithTwoKeys", {"/DEL", "3,4"}},
    {"RemoveWithWord", {"/DEL", "five"}},     {"RemoveWithFraction", {"/DEL 2.5"}},
    {"FolderChangeWithWord", {"/FC", "3,x"}},
};

INSTANTIATE_TEST_SUITE_P(Wizard, RefusedSwitch, ::testing::ValuesIn(kBad),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace

TEST(WizardTitle, NamesEachMode) {
    EXPECT_EQ(WizardTitle(WizardMode::NewMedia), "Brisvane New Media Wizard");
    // A new channel and a folder channel share the same title.
    EXPECT_EQ(WizardTitle(WizardMode::NewChannel), "Brisvane Channel Wizard");
    EXPECT_EQ(WizardTitle(WizardMode::FolderChannel), "Brisvane Channel Wizard");
    EXPECT_EQ(WizardTitle(WizardMode::FolderChange), "Brisvane Folder Change");
    EXPECT_EQ(WizardTitle(WizardMode::RemoveChannel), "Brisvane Wizard");
}
