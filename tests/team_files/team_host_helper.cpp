// The team folder commands as a process of their own, for page tests that need the real host:
// reads one {cmd, args} JSON line at a time and answers {ok} or {err} on one line, like the
// page channel. The folder given as the argument is in the file-access scope, as if picked.

#include <iostream>
#include <string>

#include "dispatch/arguments.h"
#include "support/fake_app.h"
#include "team_files/commands.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: team_host_helper <picked folder>\n";
    return 2;
  }
  kavrin::testing::FakeApp fake;
  fake.file_scope.allow(argv[1], true);
  kavrin::CommandTable table;
  kavrin::team_files::register_commands(table);
  std::string line;
  while (std::getline(std::cin, line)) {
    kavrin::Json message = kavrin::parse_page_json(line);
    auto reply = std::make_shared<kavrin::testing::CapturedReply>();
    const bool handled =
        message.is_object() && message["cmd"].is_string() &&
        table.dispatch(fake.app, kavrin::Invocation{message["cmd"].get<std::string>(),
                                                    message["args"], "main", reply});
    kavrin::Json answer;
    if (!handled) {
      answer["err"] = "unknown command";
    } else {
      answer[reply->ok ? "ok" : "err"] = reply->value;
    }
    std::cout << kavrin::dump_json(answer) << std::endl;
  }
  return 0;
}
