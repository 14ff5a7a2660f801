/*
 * Checks an optional program in two steps: the shell must find the command, and the first line of
 * its version output must start as expected. The result is the text of a skip message, or empty
 * when both steps pass.
 */
#include "tests/support/OutsideTool.h"

#include "tests/support/CommandRunner.h"

std::string outsideToolProblem(const OutsideTool& tool) {
    const std::string install = " (apt-get install " + tool.package + "): the test is not run";
    if (runCommand("command -v " + shellQuoted(tool.command)).exitCode != 0)
        return tool.what + " is not installed" + install;
    const CommandResult version = runCommand(shellQuoted(tool.command) + " " + tool.versionArguments);
    const std::string firstLine = version.output.substr(0, version.output.find('\n'));
    // Only the length of versionStart is compared, so whatever version number follows it is
    // accepted.
    if (version.exitCode != 0 || firstLine.compare(0, tool.versionStart.size(), tool.versionStart) != 0)
        return "'" + tool.command + "' is not " + tool.what + " (its '" + tool.versionArguments + "' says \"" +
               firstLine.substr(0, 120) + "\")" + install;
    return {};
}

const OutsideTool& imageMagickConvert() {
    static const OutsideTool tool{"convert", "-version", "Version: ImageMagick ", "ImageMagick's convert",
                                  "imagemagick"};
    return tool;
}
