#include "cli/page.hpp"

namespace tessera::cli {

std::string html_escape(std::string_view text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

std::string page_head(std::string_view title, std::string_view style) {
  std::string out = "<!DOCTYPE html>\r\n<html>\r\n<head>\r\n<meta charset=\"utf-8\">\r\n<title>";
  out += html_escape(title);
  out += "</title>\r\n<style>\r\n";
  out += style;
  out += "</style>\r\n</head>\r\n<body>\r\n";
  return out;
}

}  // namespace tessera::cli
