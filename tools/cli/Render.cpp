// tarvo-cli render: a recording's heat map or waterfall as a full-resolution PNG.
#include <cstdio>

#include "tools/cli/RecordingRender.h"
#include "tools/cli/Subcommand.h"

namespace tarvo::cli {

// Only a first argument of --help or -h prints the usage text; anywhere else it goes to
// parseRenderOptions. Exit codes: 2 for bad options, with the complaint followed by the usage
// text; 1 when rendering fails; 0 after the success line.
int runRender(const std::vector<std::string>& args) {
  if (!args.empty() && (args[0] == "--help" || args[0] == "-h")) {
    std::fputs(RENDER_USAGE, stdout);
    return 0;
  }
  RenderOptions o;
  if (const std::string complaint = parseRenderOptions(args, o); !complaint.empty()) {
    std::fprintf(stderr, "tarvo-cli render: %s\n%s", complaint.c_str(), RENDER_USAGE);
    return 2;
  }
  RenderStats stats;
  if (const std::string failure = renderRecording(o, &stats); !failure.empty()) {
    std::fprintf(stderr, "tarvo-cli render: %s\n", failure.c_str());
    return 1;
  }
  // The sweep count and pixel size come from the RenderStats that renderRecording filled in.
  std::printf("rendered %ld sweeps into %s (%d x %d pixels)\n", stats.sweeps, o.out.c_str(), stats.layout.width,
              stats.layout.height);
  return 0;
}

}  // namespace tarvo::cli
