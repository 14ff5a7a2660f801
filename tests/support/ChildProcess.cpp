#include "tests/support/ChildProcess.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <map>
#include <spawn.h>
#include <unistd.h>

extern char** environ;

namespace {

// The child's role and its arguments travel in the environment, one argument a variable.
constexpr char ROLE_VARIABLE[] = "VY_TEST_CHILD_ROLE";
constexpr char ARGUMENT_VARIABLE[] = "VY_TEST_CHILD_ARG";

std::map<std::string, ChildRole>& roles() {
    static std::map<std::string, ChildRole> registered;
    return registered;
}

// Runs before the first test: a child runs its role and ends there.
class ChildRoleEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        const char* name = std::getenv(ROLE_VARIABLE);
        if (!name)
            return;
        const auto found = roles().find(name);
        if (found == roles().end())
            std::_Exit(125);
        std::vector<std::string> args;
        for (int i = 0;; i++) {
            const char* arg = std::getenv((ARGUMENT_VARIABLE + std::to_string(i)).c_str());
            if (!arg)
                break;
            args.push_back(arg);
        }
        std::_Exit(found->second(args));
    }
};

const bool environmentAdded = (::testing::AddGlobalTestEnvironment(new ChildRoleEnvironment), true);

}  // namespace

bool registerChildRole(const std::string& name, ChildRole role) {
    (void)environmentAdded;
    roles()[name] = std::move(role);
    return true;
}

pid_t spawnChildRole(const std::string& name, const std::vector<std::string>& args, const std::string& tempFolder,
                     int closeInChild, const std::vector<std::string>& environment) {
    auto replaced = [&](const std::string& text) {
        for (const std::string& given : environment) {
            const size_t equals = given.find('=');
            if (equals != std::string::npos && text.compare(0, equals + 1, given, 0, equals + 1) == 0)
                return true;
        }
        return false;
    };
    std::vector<std::string> variables;
    for (char** variable = environ; *variable; variable++) {
        const std::string text = *variable;
        if (text.rfind(ROLE_VARIABLE, 0) == 0 || text.rfind(ARGUMENT_VARIABLE, 0) == 0 ||
            (!tempFolder.empty() && text.rfind("TMPDIR=", 0) == 0) || replaced(text))
            continue;
        variables.push_back(text);
    }
    variables.insert(variables.end(), environment.begin(), environment.end());
    variables.push_back(std::string(ROLE_VARIABLE) + "=" + name);
    for (size_t i = 0; i < args.size(); i++)
        variables.push_back(ARGUMENT_VARIABLE + std::to_string(i) + "=" + args[i]);
    if (!tempFolder.empty())
        variables.push_back("TMPDIR=" + tempFolder);
    std::vector<char*> envp;
    for (std::string& variable : variables)
        envp.push_back(variable.data());
    envp.push_back(nullptr);

    // Environments are set up only when some test is to run, so the child is given every test:
    // its role ends it before the first one starts. What the test runner prints goes nowhere.
    std::string program = "/proc/self/exe";
    std::vector<char*> argv = {program.data(), nullptr};

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    if (closeInChild >= 0)
        posix_spawn_file_actions_addclose(&actions, closeInChild);
    pid_t child = -1;
    const int failed = posix_spawn(&child, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    return failed ? -1 : child;
}
