// The operator answer proxy command as the operator runs it: the real program in a temporary HOME,
// its checks in order, and the environment /usr/bin/env shows when it runs in the command's place.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "cli_home_fixture.h"
#include "vesk_base/unique_fd.h"
#include "vesk_platform/keychain.h"
#include "vesk_testing/scoped_env.h"

namespace {

using vesk_daemon_test::veskd;
using vesk_daemon_test::wall_now_ms;

// Runs the real veskd operator-answer-proxy command in a temporary HOME, with /usr/bin/env as the
// proxy program, so the environment handed to the proxy is printed on stdout. The tests cover the
// command's checks: argument count and an absolute program path, the config file's type, owner and
// mode, its JSON fields and size, the stored provider key, the exact provider name, and values
// without NUL. Pointing VESK_KEYCHAIN_DIR at a plain file breaks the keychain, which shows which
// refusals happen before any key is read. kStartLine is printed on stderr just before the proxy
// program is started.
constexpr std::string_view kStartLine = "[veskd] starting operator-only loopback answer proxy using stored credential\n";
// Distinct secret and key values, so the output can be searched for each one.
constexpr std::string_view kSecret = "hmac-s3cret-value";
constexpr std::string_view kRelateKey = "sk-relate-upstream";
constexpr std::string_view kAnswerKey = "fw-answer-upstream";

class OperatorProxyTest : public vesk_daemon_test::CliHomeTest {
 protected:
  // The configuration file with exactly this mode, whatever the file-creation mask.
  std::string config_file(std::string_view text, mode_t mode = 0600, std::string_view name = "proxy.json") {
    // Opening with 0600 and then calling fchmod sets the exact bits asked for, since the
    // file-creation mask only narrows the mode given to open.
    const auto path = home_.path() / name;
    vesk_base::UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
    EXPECT_TRUE(fd);
    EXPECT_EQ(::write(fd.get(), text.data(), text.size()), static_cast<ssize_t>(text.size()));
    EXPECT_EQ(::fchmod(fd.get(), mode), 0);
    return path.string();
  }

  // A complete config: the test secret, a database at /srv/quota.db, and the given provider name.
  std::string full_config(std::string_view provider) {
    return config_file(fmt::format(R"({{"signing_secret": "{}", "database": "/srv/quota.db", "provider": "{}"}})",
                                   kSecret, provider));
  }

  void store_both_keys() {
    // The relation key the way the user enters it; the answer key has no command of its own.
    const auto entered = veskd({"relate-key"}, std::string(kRelateKey) + "\n");
    ASSERT_EQ(entered.status, 0) << entered.err;
    // The answer key goes straight into the store under vesk.answer.provider.
    ASSERT_TRUE(store()->set_provider_credential("vesk.answer.provider", kAnswerKey, wall_now_ms()));
  }

  static vesk_daemon_test::ProgramRun proxy(const std::string& program, const std::string& config) {
    return veskd({"operator-answer-proxy", program, config});
  }
};

// The program prints each error on stderr as one line prefixed with [veskd].
std::string error_line(std::string_view text) { return fmt::format("[veskd] {}\n", text); }

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST_F(OperatorProxyTest, TheArgumentsAreCheckedBeforeAnyFileIsRead) {
  const std::string absent = (home_.path() / "absent.json").string();
  const std::string usage = error_line("usage: operator-answer-proxy PROXY_BINARY PRIVATE_CONFIG_JSON");
  const std::string relative = error_line("PROXY_BINARY must be an absolute path");
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  // Wrong argument counts give the usage line, and an empty or non-absolute program path gives the
  // path error; both come before the missing config file is opened.
  const std::vector<Case> cases = {
      {{"operator-answer-proxy"}, usage},
      {{"operator-answer-proxy", absent}, usage},
      {{"operator-answer-proxy", "/usr/bin/env", absent, "extra"}, usage},
      {{"operator-answer-proxy", "env", absent}, relative},
      {{"operator-answer-proxy", "./env", absent}, relative},
      {{"operator-answer-proxy", "bin/env", absent}, relative},
      {{"operator-answer-proxy", "", absent}, relative},
  };
  for (const auto& c : cases) {
    const auto run = veskd(c.args);
    EXPECT_EQ(run.status, 1) << c.args.size();
    EXPECT_EQ(run.err, c.err) << c.args.size();
    EXPECT_EQ(run.out, "");
  }
  // The file check comes next: the same missing file is now read.
  const auto run = proxy("/usr/bin/env", absent);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, error_line(absent + ": No such file or directory"));
}

TEST_F(OperatorProxyTest, OnlyAFileOfTheUsersOwnWithoutGroupOrOtherBitsIsRead) {
  const std::string good = full_config("anthropic");
  const std::string link = (home_.path() / "link.json").string();
  std::filesystem::create_symlink(good, link);
  const std::string fifo = (home_.path() / "fifo.json").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string folder = (home_.path() / "folder.json").string();
  std::filesystem::create_directory(folder);
  // The folder's mode is restricted to the owner, so only its type can cause the refusal.
  std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
  // As root, a file handed to another user; otherwise a file of root's.
  std::string foreign = "/etc/passwd";
  std::string foreign_owner = "0";
  // As root, /etc/passwd would be the caller's own file, so instead a config is handed to uid
  // 65534.
  if (::getuid() == 0) {
    foreign = config_file("{}", 0600, "foreign.json");
    ASSERT_EQ(::chown(foreign.c_str(), 65534, 65534), 0);
    foreign_owner = "65534";
  }
  const auto rule = [](const std::string& path, std::string_view wrong) {
    return error_line(fmt::format("{} must be a file of your own with mode 0600; {}", path, wrong));
  };
  // Any group or other bit is refused, even an execute bit alone; a symlink is refused even though
  // it points at a good file.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {config_file("{}", 0644, "0644.json"), "its mode is 0644"},
      {config_file("{}", 0640, "0640.json"), "its mode is 0640"},
      {config_file("{}", 0601, "0601.json"), "its mode is 0601"},
      {config_file("{}", 0610, "0610.json"), "its mode is 0610"},
      {link, "it is a symbolic link"},
      {fifo, "it is not a regular file"},
      {folder, "it is not a regular file"},
      {foreign, "it belongs to user " + foreign_owner},
  };
  // The keychain is out of reach: a refused file never gets as far as the key.
  const auto keychain_file = config_file("", 0600, "not-a-folder");
  vesk_testing::ScopedEnv broken("VESK_KEYCHAIN_DIR", keychain_file);
  for (const auto& [path, wrong] : cases) {
    const auto run = proxy("/usr/bin/env", path);
    EXPECT_EQ(run.status, 1) << path;
    EXPECT_EQ(run.err, rule(path, wrong)) << path;
  }
  // Stricter than 0600 is fine: the file is read, and the key is asked for next.
  const auto strict = proxy("/usr/bin/env", config_file(R"({"signing_secret": "s", "database": "d"})", 0400, "0400.json"));
  EXPECT_EQ(strict.status, 1);
  EXPECT_EQ(strict.err.find("must be a file of your own"), std::string::npos) << strict.err;
}

TEST_F(OperatorProxyTest, TheConfigurationIsCheckedBeforeTheKeychainAndTheProviderAfterTheDatabase) {
  struct Case {
    std::string text;
    std::string err;  // empty: a JSON reading error, which must not quote the file
  };
  // Non-object JSON, a secret that is a number or null, and a database that is missing or an array
  // give field errors; trailing text, a second value, an unterminated string, a bare word and an
  // empty file give parse errors.
  const std::vector<Case> cases = {
      {"[1, 2]", "missing signing secret"},
      {R"("a text")", "missing signing secret"},
      {R"({"signing_secret": 5, "database": "q.db", "provider": "anthropic"})", "missing signing secret"},
      {R"({"signing_secret": null, "database": "q.db"})", "missing signing secret"},
      {R"({"signing_secret": "hmac-s3cret-value", "provider": "anthropic"})", "missing database path"},
      {R"({"signing_secret": "hmac-s3cret-value", "database": ["q.db"]})", "missing database path"},
      {R"({"signing_secret": "hmac-s3cret-value", "database": "q.db"} x)", ""},
      {R"({"signing_secret": "hmac-s3cret-value", "database": "q.db"}{})", ""},
      {R"({"signing_secret": "hmac-s3cret-value)", ""},
      {R"({"signing_secret": hmac-s3cret-value})", ""},
      {"", ""},
  };
  const auto keychain_file = config_file("", 0600, "not-a-folder");
  vesk_testing::ScopedEnv broken("VESK_KEYCHAIN_DIR", keychain_file);
  for (const auto& c : cases) {
    const std::string path = config_file(c.text);
    const auto run = proxy("/usr/bin/env", path);
    EXPECT_EQ(run.status, 1) << c.text;
    if (!c.err.empty()) {
      EXPECT_EQ(run.err, error_line(c.err)) << c.text;
    } else {
      // A parse error names the file and the position but never echoes its contents, so the secret
      // cannot appear.
      EXPECT_TRUE(run.err.starts_with("[veskd] " + path + ": ")) << run.err;
      EXPECT_NE(run.err.find(": parse error at line 1, column "), std::string::npos) << run.err;
      EXPECT_EQ(run.err.find("s3cret"), std::string::npos) << run.err;
    }
  }
  // A number out of range is a reading error too; it names neither the number nor the secret.
  const std::string overflow = config_file(R"({"signing_secret": "hmac-s3cret-value", "database": 17e671234})", 0600,
                                           "overflow.json");
  const auto overflowed = proxy("/usr/bin/env", overflow);
  EXPECT_EQ(overflowed.status, 1);
  EXPECT_EQ(overflowed.err, error_line(overflow + ": number overflow"));
  // A file far larger than a configuration is not read.
  const std::string huge = config_file(R"({"signing_secret": ")" + std::string(1 << 20, 'x') + R"(", "database": "q"})",
                                       0600, "huge.json");
  const auto refused = proxy("/usr/bin/env", huge);
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.err, error_line(huge + ": larger than 1048576 bytes"));

  // A complete file reaches the keychain, which fails here; so the provider, even an unknown one,
  // is judged only after the key and the database.
  for (const std::string_view provider : {"anthropic", "Anthropic"}) {
    // Both the exact and the wrongly capitalised provider get the keychain failure, never the
    // provider error, and the proxy is not started.
    const auto run = proxy("/usr/bin/env", full_config(provider));
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err, error_line("operator provider must be explicitly configured")) << provider;
    EXPECT_EQ(run.err.find(kStartLine), std::string::npos) << run.err;
  }
}

TEST_F(OperatorProxyTest, OnlyTheTwoProvidersInTheirExactSpellingAreServed) {
  store_both_keys();
  // Wrong case, an empty name, a number and a missing provider all get the same refusal, even with
  // both keys stored.
  const std::vector<std::string> configs = {
      full_config("Anthropic"),
      full_config("FIREWORKS"),
      full_config(""),
      config_file(R"({"signing_secret": "s", "database": "d", "provider": 1})"),
      config_file(R"({"signing_secret": "s", "database": "d"})"),
  };
  for (const auto& path : configs) {
    const auto run = proxy("/usr/bin/env", path);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, error_line("operator provider must be explicitly configured")) << vesk_daemon_test::read_whole(path);
    EXPECT_EQ(run.out, "");
  }
}

TEST_F(OperatorProxyTest, WithoutTheChosenProvidersKeyNothingStarts) {
  // Runs the proxy for one provider and expects the credential error with nothing on stdout.
  const auto refused = [&](std::string_view provider) {
    const auto run = proxy("/usr/bin/env", full_config(provider));
    EXPECT_EQ(run.status, 1) << provider;
    EXPECT_EQ(run.err, error_line("stored answer provider credential unavailable")) << provider;
    EXPECT_EQ(run.out, "");
  };
  // With no keys stored, both providers are refused.
  refused("anthropic");
  refused("fireworks");
  // Each provider's key is its own: the answer provider's does not stand in for the relation one.
  ASSERT_TRUE(store()->set_provider_credential("vesk.answer.provider", kAnswerKey, wall_now_ms()));
  // With only the answer key stored, the first provider, which uses the relation key, is still
  // refused.
  refused("anthropic");
}

TEST_F(OperatorProxyTest, ASettingTheEnvironmentWouldCutShortIsRefusedBeforeTheStart) {
  store_both_keys();
  const std::vector<std::pair<std::string, std::string>> cases = {
      {R"({"signing_secret": "hmac\u0000tail", "database": "d", "provider": "anthropic"})",
       "VESK_PROXY_AUTH_HMAC_SECRET cannot be handed on: it holds a NUL character"},
      {R"({"signing_secret": "s", "database": "quota\u0000.db", "provider": "fireworks"})",
       "VESK_PROXY_QUOTA_DB_PATH cannot be handed on: it holds a NUL character"},
  };
  for (const auto& [text, err] : cases) {
    const auto run = proxy("/usr/bin/env", config_file(text));
    EXPECT_EQ(run.status, 1) << text;
    EXPECT_EQ(run.err, error_line(err)) << text;
    EXPECT_EQ(run.out, "");
  }
}

TEST_F(OperatorProxyTest, AProgramThatCannotStartFailsAfterTheStartLineWithoutShowingASecret) {
  store_both_keys();
  // A missing file and a folder both fail only at start-up, after the start line, naming the
  // program and an OS error but neither secret.
  for (const std::string& program : std::vector<std::string>{"/nonexistent/proxy", home_.path().string()}) {
    const auto run = proxy(program, full_config("anthropic"));
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(run.err.starts_with(std::string(kStartLine) + "[veskd] " + program + ": ")) << run.err;
    EXPECT_EQ(run.err.find(kSecret), std::string::npos);
    EXPECT_EQ(run.err.find(kRelateKey), std::string::npos);
  }
  // For a missing program the OS error text is exactly "No such file or directory".
  EXPECT_EQ(proxy("/nonexistent/proxy", full_config("anthropic")).err,
            std::string(kStartLine) + "[veskd] /nonexistent/proxy: No such file or directory\n");
}

TEST_F(OperatorProxyTest, TheProxyRunsInPlaceWithItsSixSettingsAndOnlyTheVariablesItNeeds) {
  store_both_keys();
  // Set in the parent: the unrelated variable must not reach the child, the two proxy variables
  // must be replaced by the command's own values, and TZ is expected to pass through.
  vesk_testing::ScopedEnv unrelated("OPERATOR_PROXY_TEST_UNRELATED", "kept-back");
  vesk_testing::ScopedEnv listen("VESK_PROXY_LISTEN", "0.0.0.0:80");
  vesk_testing::ScopedEnv key("VESK_PROXY_UPSTREAM_API_KEY", "inherited-key");
  vesk_testing::ScopedEnv tz("TZ", "Europe/Zurich");
  const char* path_variable = std::getenv("PATH");
  ASSERT_NE(path_variable, nullptr);
  // The only inherited variable names the child's environment may hold.
  const std::vector<std::string> passed_on = {"PATH", "HOME", "USER", "LOGNAME", "LANG", "LC_ALL", "LC_CTYPE", "TZ",
                                              "TMPDIR", "SSL_CERT_FILE", "SSL_CERT_DIR", "HTTPS_PROXY", "https_proxy",
                                              "NO_PROXY", "no_proxy"};
  struct Case {
    std::string provider;
    std::string url;
    std::string model;
    std::string_view key;
  };
  // Each provider maps to its own upstream URL, model and stored key: the first uses the relation
  // key, the second the answer key.
  const std::vector<Case> cases = {
      {"anthropic", "https://api.anthropic.com/v1/chat/completions", "claude-haiku-4-5", kRelateKey},
      {"fireworks", "https://api.fireworks.ai/inference/v1/chat/completions", "accounts/fireworks/models/kimi-k3",
       kAnswerKey},
  };
  for (const auto& c : cases) {
    const auto run = proxy("/usr/bin/env", full_config(c.provider));
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, kStartLine);
    const auto lines = lines_of(run.out);
    ASSERT_GE(lines.size(), 6u) << run.out;
    // The six settings are expected as the last six lines of env's output, in this order.
    const std::vector<std::string> settings(lines.end() - 6, lines.end());
    EXPECT_EQ(settings, (std::vector<std::string>{
                            "VESK_PROXY_LISTEN=127.0.0.1:8787",
                            fmt::format("VESK_PROXY_AUTH_HMAC_SECRET={}", kSecret),
                            "VESK_PROXY_QUOTA_DB_PATH=/srv/quota.db",
                            "VESK_PROXY_UPSTREAM_URL=" + c.url,
                            "VESK_PROXY_MODEL=" + c.model,
                            fmt::format("VESK_PROXY_UPSTREAM_API_KEY={}", c.key),
                        }))
        << c.provider;
    std::map<std::string, std::string> inherited;
    // Every line before the settings must be NAME=value, with a name from the pass-through list
    // that appears only once.
    for (auto line = lines.begin(); line != lines.end() - 6; ++line) {
      const auto eq = line->find('=');
      ASSERT_NE(eq, std::string::npos) << *line;
      const std::string name = line->substr(0, eq);
      EXPECT_NE(std::find(passed_on.begin(), passed_on.end(), name), passed_on.end()) << *line;
      EXPECT_TRUE(inherited.emplace(name, line->substr(eq + 1)).second) << *line;
    }
    // PATH, HOME and TZ come through unchanged, and neither the unrelated value nor the keychain
    // variable appears.
    EXPECT_EQ(inherited["PATH"], path_variable);
    EXPECT_EQ(inherited["HOME"], home_.path().string());
    EXPECT_EQ(inherited["TZ"], "Europe/Zurich");
    EXPECT_EQ(run.out.find("kept-back"), std::string::npos);
    EXPECT_EQ(run.out.find("VESK_KEYCHAIN_DIR"), std::string::npos);
  }
}

TEST_F(OperatorProxyTest, AKeyStillInTheKeychainIsUsedAndLeftWhereItIs) {
  // The key is written straight into the platform keychain under vesk.answer.provider and account
  // default, not into the store.
  auto keychain = vesk_platform::keychain::system_keychain();
  const std::string key(kAnswerKey);
  ASSERT_TRUE(keychain->write("vesk.answer.provider", "default",
                              std::span(reinterpret_cast<const std::uint8_t*>(key.data()), key.size())));
  const auto run = proxy("/usr/bin/env", full_config("fireworks"));
  ASSERT_EQ(run.status, 0) << run.err;
  // The key is found in the keychain and handed on as the last setting.
  EXPECT_TRUE(run.out.ends_with(fmt::format("VESK_PROXY_UPSTREAM_API_KEY={}\n", kAnswerKey))) << run.out;
  // The command only reads: the key is neither moved into the database nor taken from the keychain.
  EXPECT_TRUE(keychain->read("vesk.answer.provider", "default"));
  // The store still has no credential for it, so nothing was copied across.
  const auto stored = store()->provider_credential("vesk.answer.provider");
  EXPECT_EQ(stored, std::nullopt);
}

}  // namespace
