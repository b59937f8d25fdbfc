// The deploy-time settings: config/settings.json compiled in, with development overrides.
#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

struct Settings {
  std::string serverRoot;  // always ends in "/"
  std::string apiUser;
  std::string apiPassword;
  std::string fbAppId;
  std::string fbDevAppSecret;  // the Graph stand-in's app secret: lists its test users
  std::string graphBase;       // serverRoot + "graph/" unless set
  std::string pushBase;        // serverRoot + "push/" unless set
  std::string pushAppId;
  std::string adUnitIos;
  std::string adUnitOther;
  std::string googleSenderId;
  std::string website;
  std::string supportEmail;
  std::string caFile;  // a certificate to trust besides the system's; "" for none
};

// Builds the settings from the built-in table, an optional override table merged over it, and the
// command line ("--server ROOT", "--ca-file FILE"; other arguments are left to others). Throws
// std::runtime_error when a table is not a JSON object or a flag lacks its value.
Settings makeSettings(const std::string& builtInJson, const std::string& overrideJson,
                      const std::vector<std::string>& args);

// The settings of this run: the compiled-in table, $QUILLORA_SETTINGS when set, and the arguments.
Settings loadSettings(const std::vector<std::string>& args);

// This build's table with the development overrides file, without the command line: for the
// addresses the screens show or share (the web site, the support e-mail), read once.
const Settings& buildSettings();
