#include "protocol/replies.h"

#include <algorithm>
#include <cstring>

#include "protocol/options.h"

namespace {

bool IsSet(const char* address) {
    return address[0] != '\0' && std::strcmp(address, "0.0.0.0") != 0;
}

void PutAddressOption(OptionWriter& writer, std::uint8_t code, const char* address) {
    std::uint8_t bytes[4] = {};
    ParseAddress(address, bytes);
    writer.Put(code, bytes, sizeof bytes);
}

}  // namespace

ReplyInputs ReplyInputsFrom(const ProvisioningState& state, const char* hostName,
                            const std::uint8_t localIp[4]) {
    ReplyInputs inputs{
        state.newIp, state.subnetMask, state.router, state.credentialToken, hostName, {}, {}};
    std::memcpy(inputs.localIp, localIp, 4);
    return inputs;
}

void BuildReply(const BootpMessage& request, std::uint8_t type, const ReplyInputs& inputs,
                BootpMessage& reply) {
    reply = request;
    reply.op = kBootReply;
    reply.htype = 1;
    reply.hlen = 6;
    reply.hops = 0;
    reply.secs = {};
    reply.flags = {};
    // A relay agent takes the reply on by the client's broadcast bit (RFC 2131 4.1): a camera
    // that asked for a broadcast, because it cannot take a unicast before it holds an address,
    // gets one from its agent only if the reply keeps the bit. On the PC's own link the reply
    // is broadcast anyway, and the field stays 0.
    if (!IsNoAddress(inputs.relayAgent)) reply.flags[0] = request.flags[0] & 0x80;
    reply.ciaddr = {};
    ParseAddress(inputs.newIp, reply.yiaddr.data());
    std::memcpy(reply.siaddr.data(), inputs.localIp, 4);
    // The relay agent that forwarded the request takes the reply on to its camera.
    std::memcpy(reply.giaddr.data(), inputs.relayAgent, 4);

    // A name of 64 characters or more fills the field and has no terminating zero byte.
    reply.sname = {};
    std::memcpy(reply.sname.data(), inputs.hostName,
                std::min(std::strlen(inputs.hostName), reply.sname.size()));
    reply.file = {};

    OptionWriter writer(reply.options);
    writer.Put(DHCP_MSG_TYPE, &type, 1);
    writer.Put(DHCP_SERV_IDENTIFIER, inputs.localIp, 4);
    if (IsSet(inputs.subnetMask)) PutAddressOption(writer, DHCP_SUBNET_MASK, inputs.subnetMask);
    if (IsSet(inputs.router)) PutAddressOption(writer, DHCP_ROUTER_OPT, inputs.router);
    // The token has at most 79 characters: option 43 and the end option always fit.
    writer.Put(DHCP_VENDER_SPEC, reinterpret_cast<const std::uint8_t*>(inputs.credentialToken),
               std::strlen(inputs.credentialToken));
    writer.End();
}
