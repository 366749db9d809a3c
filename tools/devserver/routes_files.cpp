#include <httplib.h>

#include "answer.h"
#include "routes.h"

namespace devserver {
namespace {

// The file a URL path names under `data`; none for a path that could step
// outside it or that names something hidden ("." at the start of a segment).
std::optional<std::filesystem::path> file_for(const std::filesystem::path& data,
                                              const std::string& url_path) {
  if (url_path.empty() || url_path.front() != '/' || url_path.find('\\') != std::string::npos ||
      url_path.find('\0') != std::string::npos) {
    return std::nullopt;
  }
  std::filesystem::path file = data;
  std::size_t start = 1;
  while (start <= url_path.size()) {
    const auto end = std::min(url_path.find('/', start), url_path.size());
    const std::string segment = url_path.substr(start, end - start);
    if (segment.empty() || segment.front() == '.') return std::nullopt;
    file /= segment;
    start = end + 1;
  }
  return file;
}

std::string type_of(const std::filesystem::path& file) {
  const auto ext = file.extension().string();
  if (ext == ".json") return "application/json";
  if (ext == ".txt" || ext == ".minisig") return "text/plain";
  if (ext == ".png") return "image/png";
  if (ext == ".webp") return "image/webp";
  if (ext == ".jpg") return "image/jpeg";
  return "application/octet-stream";
}

}  // namespace

void add_file_routes(httplib::Server& server, State& state, const std::filesystem::path& data) {
  server.Get("/.*", [&state, data](const httplib::Request& request, httplib::Response& response) {
    const auto file = file_for(data, request.path);
    std::error_code ec;
    if (!file || !std::filesystem::is_regular_file(*file, ec)) {
      // A rule may still speak for a path that has no file (a status, say).
      answer_status(response, 404, "not found\n");
      if (auto rule = state.take_rule(request.path); rule && rule->status) {
        answer_status(response, *rule->status,
                      std::to_string(*rule->status) + " from the development server\n");
      }
      return;
    }
    answer_file(state, request, response, *file, type_of(*file));
  });
}

}  // namespace devserver
