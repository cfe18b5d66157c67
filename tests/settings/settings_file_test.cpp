// The settings files: what each key reads as, which file wins, what is
// written, and the removal of the API key from config.ini.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "SettingsFile.h"

namespace QD {
namespace {

namespace fs = std::filesystem;

// Gives each test a scratch folder of its own, with fixed places in it for config.ini and the
// user's file. Tests write exact bytes there, run the settings functions on the paths, and check
// the result or the bytes left on disk.
class SettingsFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp needs the six X at the end and overwrites them in place, hence a modifiable string
    // whose final content is the folder's name.
    std::string pattern = (fs::temp_directory_path() / "settings_test-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    FDir = pattern;
  }
  void TearDown() override { fs::remove_all(FDir); }

  // Creates missing folders, replaces an existing file and returns its path. Binary mode keeps
  // "\r\n" as written, and the temporary stream is closed before the path is returned.
  std::string Write(const std::string& name, const std::string& contents) {
    const fs::path path = FDir / name;
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << contents;
    return path.string();
  }
  // Returns the file's exact bytes. A missing file also gives an empty string, so an expected
  // empty result would not prove that the file exists.
  static std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
  }
  // These two only name the places; a file exists there once a test writes it.
  std::string IniPath() const { return (FDir / "bin/config.ini").string(); }
  std::string UserPath() const { return (FDir / "user/asaas-desktop/settings.ini").string(); }

  fs::path FDir;
};

// The value starts after the first separator and keeps any later "=", so "k=1$2" survives whole.
// Keys outside the LOCAL section do not count, a line without a separator is skipped, and the last
// of two equal keys wins.
TEST_F(SettingsFileTest, ReadsTheLocalSectionWithoutRegardToCaseAndKeepsTheValue) {
  const struct {
    const char* Contents;
    const char* Key;
  } cases[] = {
      {"[LOCAL]\nAPI_KEY=$aact_"
       "YTU5YTE0M2M2N2I4MTliNzk0YTI5N2U5MzdjNWZmNDQ6OjAwMDAwMDAwMDAwMDAwMDAwMDA6OiRhYWNoXzAwMDAwMDA"
       "wLTAwMDAtMDAwMC0wMDAwLTAwMDAwMDAwMDAwMA==\n",
       "$aact_"
       "YTU5YTE0M2M2N2I4MTliNzk0YTI5N2U5MzdjNWZmNDQ6OjAwMDAwMDAwMDAwMDAwMDAwMDA6OiRhYWNoXzAwMDAwMDA"
       "wLTAwMDAtMDAwMC0wMDAwLTAwMDAwMDAwMDAwMA=="},
      {"[local]\r\napi_key = k=1$2\r\n", "k=1$2"},
      {"[LOCAL]\napi_key: colon-form\n", "colon-form"},
      {"[LOCAL]\n", ""},
      {"[OTHER]\nAPI_KEY=x\n", ""},
      {"junk line\n[Local]\nApi_Key=abc\n", "abc"},
      {"[LOCAL]\nAPI_KEY=first\nAPI_KEY=last\n", "last"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ReadSettingsFile(Write("config.ini", c.Contents)).ApiKey, c.Key) << c.Contents;
}

TEST_F(SettingsFileTest, ReadsTheRootsAndResolvesTheCaFileBesideTheIni) {
  const TSettings s = ReadSettingsFile(
      Write("conf/config.ini",
            "[LOCAL]\nSANDBOX_ROOT=https://127.0.0.1:8443/api/v3/\nCA_FILE=ca.pem\n"
            "production_root=https://127.0.0.1:8443/v3/\n"
            "production_ca_file=/etc/ssl/own.pem\n"));
  EXPECT_EQ(s.SandboxRoot, "https://127.0.0.1:8443/api/v3/");
  EXPECT_EQ(s.ProductionRoot, "https://127.0.0.1:8443/v3/");
  // A relative CA path is taken from the folder of the ini that names it, here conf, and not from
  // the working directory.
  EXPECT_EQ(s.SandboxCaFile, (FDir / "conf/ca.pem").string());
  EXPECT_EQ(s.ProductionCaFile, "/etc/ssl/own.pem");  // absolute: as written
}

TEST_F(SettingsFileTest, AFileThatCannotBeReadWholeIsAnErrorThatNeverShowsAValue) {
  // With "API_KEY=" in front this makes a line of 198 characters, which is still read. The doubled
  // key below makes 388, which is refused.
  const std::string key(190, 'k');
  EXPECT_EQ(ReadSettingsFile(Write("config.ini", "[LOCAL]\nAPI_KEY=" + key + "\n")).ApiKey, key);
  fs::create_directories(FDir / "folder.ini");  // exists, but is no file
  // Building this table already writes its first file over the config.ini read above, so that
  // check has to come first.
  const struct {
    std::string Path;
    TSettingsFault Fault;
    const char* Says;
  } cases[] = {
      {Write("config.ini", "[LOCAL]\nAPI_KEY=" + key + key + "\n"), TSettingsFault::LongLine,
       "line 2 is longer than"},
      {(FDir / "folder.ini").string(), TSettingsFault::Open, "Cannot open file"},
      {(FDir / "missing.ini").string(), TSettingsFault::Open, "Cannot open file"},
  };
  for (const auto& c : cases) {
    // The exception's own content is checked, so a plain EXPECT_THROW would not do.
    try {
      ReadSettingsFile(c.Path);
      ADD_FAILURE() << c.Path << " was read";
    } catch (const ESettingsFile& e) {
      EXPECT_EQ(e.Fault(), c.Fault) << e.what();
      EXPECT_EQ(e.Path(), c.Path);
      EXPECT_NE(std::string(e.what()).find(c.Says), std::string::npos) << e.what();
      // The long key consists of k's, so any quoted piece of the value would show up here.
      EXPECT_EQ(std::string(e.what()).find("kkkk"), std::string::npos) << e.what();
    }
  }
  // Only an existing file is read: a missing one counts as empty.
  EXPECT_EQ(LoadSettings((FDir / "missing.ini").string(), "").Limits, TTimeLimits{});
  EXPECT_THROW(LoadSettings((FDir / "folder.ini").string(), ""), ESettingsFile);
}

// Each row writes up to two files and states the merged result. A key in config.ini blocks the
// user's value even when its own is empty or unusable: CONNECT_TIMEOUT=0 against 99999 ends at the
// default 10, not at either value.
TEST_F(SettingsFileTest, ConfigIniWinsKeyByKeyThenTheUserFileThenTheDefaults) {
  const struct {
    const char* Name;
    const char* Beside;  // null: no file
    const char* User;
    TAmbiente Ambiente;
    int ConnectSeconds;
    int IdleSeconds;
    const char* ProductionCaFile;  // relative to the scratch folder
    // Names appear in capitals and in alphabetical order, unknown keys included. CA_FILE also
    // fixes the two environment-specific CA keys.
    const char* Fixed;             // the keys config.ini fixes, in order
  } cases[] = {
      {"no files: defaults", nullptr, nullptr, TAmbiente::Sandbox, 10, 60, "", ""},
      {"user file, keys in any case and either form", nullptr,
       "[local]\nambiente : producao\nConnect_Timeout=7\nproduction_ca_file=u.pem\n",
       TAmbiente::Producao, 7, 60, "user/asaas-desktop/u.pem", ""},
      {"config.ini's keys win, the user file fills the rest",
       "[LOCAL]\nCONNECT_TIMEOUT=3\nsomething_else=1\n",
       "[LOCAL]\nCONNECT_TIMEOUT=5\nIDLE_TIMEOUT=20\nAMBIENTE=Producao\n", TAmbiente::Producao, 3,
       20, "", "CONNECT_TIMEOUT SOMETHING_ELSE"},
      {"an empty value in config.ini still wins", "[LOCAL]\nPRODUCTION_CA_FILE=\n",
       "[LOCAL]\nPRODUCTION_CA_FILE=u.pem\n", TAmbiente::Sandbox, 10, 60, "", "PRODUCTION_CA_FILE"},
      {"the shared CA fixes both environments' own", "[LOCAL]\nCA_FILE=both.pem\n", nullptr,
       TAmbiente::Sandbox, 10, 60, "bin/both.pem", "CA_FILE PRODUCTION_CA_FILE SANDBOX_CA_FILE"},
      {"values that make no sense keep the defaults", nullptr,
       "[LOCAL]\nAMBIENTE=Marte\nCONNECT_TIMEOUT=abc\nIDLE_TIMEOUT=5s\n", TAmbiente::Sandbox, 10,
       60, "", ""},
      {"zero, negative and huge limits keep the defaults", "[LOCAL]\nCONNECT_TIMEOUT=0\n",
       "[LOCAL]\nCONNECT_TIMEOUT=99999\nIDLE_TIMEOUT=-5\n", TAmbiente::Sandbox, 10, 60, "",
       "CONNECT_TIMEOUT"},
      {"the longest limit and a plus sign are taken", nullptr,
       "[LOCAL]\nCONNECT_TIMEOUT=3600\nIDLE_TIMEOUT=+45\n", TAmbiente::Sandbox, 3600, 45, "", ""},
  };
  for (const auto& c : cases) {
    // A null entry writes nothing, so files of the previous row must go first or they would be
    // read again.
    fs::remove(IniPath());
    fs::remove(UserPath());
    if (c.Beside) Write("bin/config.ini", c.Beside);
    if (c.User) Write("user/asaas-desktop/settings.ini", c.User);
    const TSettings s = LoadSettings(IniPath(), UserPath());
    EXPECT_EQ(s.Ambiente, c.Ambiente) << c.Name;
    EXPECT_EQ(s.Limits.ConnectSeconds, c.ConnectSeconds) << c.Name;
    EXPECT_EQ(s.Limits.IdleSeconds, c.IdleSeconds) << c.Name;
    // No row sets the total limit, so it must come out as the default, converted here from
    // milliseconds.
    EXPECT_EQ(s.Limits.TotalSeconds, TQDAsaas::kDefaultTotalMs / 1000) << c.Name;
    // An empty expectation must stay empty; joined to the scratch folder it would become that
    // folder's path.
    const std::string ca = *c.ProductionCaFile ? (FDir / c.ProductionCaFile).string() : "";
    EXPECT_EQ(s.ProductionCaFile, ca) << c.Name;
    std::string fixed;
    for (const std::string& key : s.FromConfigIni) fixed += (fixed.empty() ? "" : " ") + key;
    EXPECT_EQ(fixed, c.Fixed) << c.Name;
  }
}

TEST_F(SettingsFileTest, TheUserFileIsWrittenWholeForItsOwnerWithoutTheKey) {
  // Both files set the sandbox root. The one in config.ini applies while running, but saving must
  // keep the user's own.
  const std::string beside =
      "[LOCAL]\nAPI_KEY=$aact_hmlg_000WrittenNowhere\nSANDBOX_ROOT=https://demo/\n";
  Write("bin/config.ini", beside);
  Write("user/asaas-desktop/settings.ini", "[LOCAL]\nsandbox_root=https://mine/\n");
  TSettings s = LoadSettings(IniPath(), UserPath());
  ASSERT_EQ(s.ApiKey, "$aact_hmlg_000WrittenNowhere");
  s.ProductionRoot = "https://prod.example/api/v3/";
  s.SandboxCaFile = "/etc/ssl/sandbox.pem";
  s.Limits = {4, 50, 70};
  s.Ambiente = TAmbiente::Producao;
  SaveUserSettings(s, UserPath());

  // Saving must not touch config.ini at all.
  EXPECT_EQ(Read(IniPath()), beside);
  const std::string saved = Read(UserPath());
  EXPECT_EQ(saved.find("WrittenNowhere"), std::string::npos) << saved;
  EXPECT_EQ(saved.find("API_KEY"), std::string::npos) << saved;
  EXPECT_EQ(saved.find("https://demo/"), std::string::npos) << saved;
  // The leading newline ties the match to the start of a line. The key was lower case in the
  // user's file and is written in capitals.
  EXPECT_NE(saved.find("\nSANDBOX_ROOT=https://mine/\n"), std::string::npos) << saved;
  struct stat info {};
  ASSERT_EQ(stat(UserPath().c_str(), &info), 0);
  // The mask drops the file type bits; what remains is reading and writing for the owner alone.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  // Nothing but the file itself is left beside it.
  EXPECT_EQ(
      std::distance(fs::directory_iterator(FDir / "user/asaas-desktop"), fs::directory_iterator()),
      1);

  // Loads without config.ini, so these values can only come from the saved file.
  const TSettings again = LoadSettings("", UserPath());
  EXPECT_EQ(again.ProductionRoot, "https://prod.example/api/v3/");
  EXPECT_EQ(again.SandboxRoot, "https://mine/");
  EXPECT_EQ(again.SandboxCaFile, "/etc/ssl/sandbox.pem");
  EXPECT_EQ(again.Limits, (TTimeLimits{4, 50, 70}));
  EXPECT_EQ(again.Ambiente, TAmbiente::Producao);
  EXPECT_EQ(again.ApiKey, "");
}

// A removed key takes its whole line with it, ending included, and each occurrence in the LOCAL
// section goes. Comments, API_KEY_OLD and the same key in another section stay, and the line
// endings are not converted.
TEST_F(SettingsFileTest, RemovingTheKeyKeepsEveryOtherByte) {
  const struct {
    const char* Before;
    const char* After;
  } cases[] = {
      {"; API_KEY=a comment stays\r\n[LOCAL]\r\nApi_Key = $aact_gone\r\nSANDBOX_ROOT=https://b/"
       "\r\n[OTHER]\r\nAPI_KEY=not-ours\r\n",
       "; API_KEY=a comment stays\r\n[LOCAL]\r\nSANDBOX_ROOT=https://b/\r\n[OTHER]\r\n"
       "API_KEY=not-ours\r\n"},
      {"[Local]\napi_key: colon-form\nAPI_KEY_OLD=kept\nAPI_KEY=twice",
       "[Local]\nAPI_KEY_OLD=kept\n"},
      {"[LOCAL]\nSANDBOX_ROOT=https://b/", "[LOCAL]\nSANDBOX_ROOT=https://b/"},
  };
  for (const auto& c : cases) {
    const std::string path = Write("config.ini", c.Before);
    RemoveApiKeyFromIni(path);
    EXPECT_EQ(Read(path), c.After) << c.Before;
    // Checks that the reader agrees, also in the first case, where the other section still holds
    // an API_KEY.
    EXPECT_EQ(ReadSettingsFile(path).ApiKey, "");
  }
  // Removal needs the file to exist, whereas LoadSettings accepts a missing one.
  EXPECT_THROW(RemoveApiKeyFromIni((FDir / "missing.ini").string()), std::runtime_error);
}

}  // namespace
}  // namespace QD
