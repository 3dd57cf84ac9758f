/*
 * Runs the mosquitto programs as child processes on loopback ports, with their output gathered in
 * one log. The constructor writes the certificate and passwords first, since the configuration
 * names them, then starts the broker and polls its port until a connection succeeds. Publishing
 * runs a client program to its end and turns a nonzero status into an exception. The silent
 * listener and the closed port use the same bind helper, one keeping the socket and the other
 * dropping it.
 */
#include "testing/mqtt_broker.h"

#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>
#include <vector>

namespace pellow::testing {
namespace {

/// A socket bound to 127.0.0.1 on a port the kernel picks, and that port.
int BoundLoopbackSocket(uint16_t* port) {
  // Close-on-exec keeps programs started by Spawn from inheriting the socket and holding its port.
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  struct sockaddr_in address {};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  // The port is still zero from the initializer, which makes bind choose one; getsockname then
  // reads the choice back.
  if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    throw std::runtime_error("no loopback port");
  }
  *port = ntohs(address.sin_port);
  return fd;
}

bool Accepts(uint16_t port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  struct sockaddr_in address {};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  const bool connected = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  close(fd);
  return connected;
}

// Starts a program without waiting, its output appended to `log`; the caller must reap the
// returned process.
pid_t Spawn(const std::vector<std::string>& argv, const std::string& log) {
  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    freopen("/dev/null", "r", stdin);
    freopen(log.c_str(), "a", stdout);
    freopen(log.c_str(), "a", stderr);
    execvp(args[0], args.data());
    // Reached only when exec fails. _exit skips the exit handlers and stdio buffers copied from
    // the test process, and 127 reaches Run as a failure.
    _exit(127);
  }
  return pid;
}

// Waits for the program to end. Death by a signal gives -1, so callers that compare with 0 count
// it as a failure too.
int Run(const std::vector<std::string>& argv, const std::string& log) {
  int status = 0;
  waitpid(Spawn(argv, log), &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

MqttBroker::MqttBroker(const BrokerLogin& login, bool tls) : login_(login), tls_(tls) {
  const std::string log = folder_.Path("broker.log");
  std::string config = "persistence false\nuser root\nlog_dest stderr\n";
  if (tls) {
    const std::string key = folder_.Path("broker.key");
    if (Run({"openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out",
             ca_file(), "-days", "1", "-subj", "/CN=localhost", "-addext",
             "subjectAltName=DNS:localhost"},
            log) != 0) {
      throw std::runtime_error("openssl could not make the certificate");
    }
    config += "certfile " + ca_file() + "\nkeyfile " + key + "\n";
  }
  if (login.user.empty()) {
    config += "allow_anonymous true\n";
  } else {
    // Without its create option, mosquitto_passwd updates an existing file, so an empty one must
    // be there first.
    WriteWholeFile(folder_.Path("passwords"), "");
    if (Run({"mosquitto_passwd", "-b", folder_.Path("passwords"), login.user, login.password},
            log) != 0) {
      throw std::runtime_error("mosquitto_passwd failed");
    }
    config += "allow_anonymous false\npassword_file " + folder_.Path("passwords") + "\n";
  }
  // The port is the kernel's pick, free a moment before the broker binds it: another program
  // may take it first, so a broker that does not come up is tried again on another.
  for (int attempt = 0; attempt < 5 && pid_ < 0; ++attempt) {
    close(BoundLoopbackSocket(&port_));
    WriteWholeFile(folder_.Path("mosquitto.conf"),
                   // The listener's own settings (TLS) follow its line.
                   "listener " + std::to_string(port_) + " 127.0.0.1\n" + config);
    const pid_t pid = Spawn({"mosquitto", "-c", folder_.Path("mosquitto.conf")}, log);
    // Up to 500 tries with 10 ms pauses give each attempt about five seconds.
    for (int i = 0; i < 500; ++i) {
      if (Accepts(port_)) {
        pid_ = pid;
        break;
      }
      // A broker that has already exited is reaped here, and the next attempt picks another port.
      if (waitpid(pid, nullptr, WNOHANG) == pid) break;
      const struct timespec pause = {0, 10'000'000};
      nanosleep(&pause, nullptr);
    }
    if (pid_ < 0 && kill(pid, SIGTERM) == 0) waitpid(pid, nullptr, 0);
  }
  // The log goes into the message now because the folder is removed as the constructor unwinds.
  if (pid_ < 0) throw std::runtime_error("mosquitto did not start: " + ReadWholeFile(log));
}

MqttBroker::~MqttBroker() {
  // Waiting for the exit here ends the broker before folder_, destroyed after this body, removes
  // its files.
  kill(pid_, SIGTERM);
  waitpid(pid_, nullptr, 0);
}

void MqttBroker::Publish(const std::string& topic, const std::string& payload, bool retain) const {
  std::vector<std::string> argv = {
      "mosquitto_pub", "-h", "127.0.0.1", "-p", std::to_string(port_), "-q", "1", "-t",
      topic,           "-m", payload};
  if (retain) argv.push_back("-r");
  if (tls_) argv.insert(argv.end(), {"--cafile", ca_file()});
  if (!login_.user.empty()) argv.insert(argv.end(), {"-u", login_.user, "-P", login_.password});
  if (Run(argv, folder_.Path("broker.log")) != 0) throw std::runtime_error("mosquitto_pub failed");
}

SilentListener::SilentListener() {
  fd_ = BoundLoopbackSocket(&port_);
  // Nothing calls accept, so completed connections stay in the backlog.
  listen(fd_, 16);
}

SilentListener::~SilentListener() {
  close(fd_);
}

uint16_t ClosedLoopbackPort() {
  uint16_t port = 0;
  close(BoundLoopbackSocket(&port));
  return port;
}

}  // namespace pellow::testing
