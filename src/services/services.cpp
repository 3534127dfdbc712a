/*
 * Builds the services bottom up: endpoints, requests over them, then node and console operations
 * over requests.
 */
#include "services.h"

#include "shellservices.h"

namespace ovrin {

Services::Services(shell::ShellServices &shell, QObject *parent)
    : QObject(parent),
      m_shell(shell),
      m_endpoints(shell),
      m_request(shell, m_endpoints),
      m_node(m_request),
      m_console(m_request)
{}

Services::~Services() = default;

} // namespace ovrin
