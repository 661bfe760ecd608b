// The credential prefixes that issuers publish for their tokens, in one table. The vendor entries are
// tried in this order; the first whose prefix and rest fit decides.
#include "vesk_store/secrets.h"

#include <array>

namespace vesk_store::secrets {
namespace {

using Family = CredentialPrefix::Family;

constexpr std::array<CredentialPrefix, 30> kPrefixes{{
    {Family::vendor_token, "OpenAI-compatible model providers", "secret API key", "sk-", 20},
    {Family::vendor_token, "Stripe", "live secret key", "sk_live_", 20},
    {Family::vendor_token, "Stripe", "test secret key", "sk_test_", 20},
    {Family::vendor_token, "Stripe", "live restricted key", "rk_live_", 20},
    {Family::vendor_token, "Stripe", "live publishable key", "pk_live_", 20},
    {Family::vendor_token, "Fireworks", "API key", "fw_", 20},
    {Family::vendor_token, "GitHub", "personal access token (classic)", "ghp_", 30},
    {Family::vendor_token, "GitHub", "OAuth access token", "gho_", 30},
    {Family::vendor_token, "GitHub", "user-to-server token", "ghu_", 30},
    {Family::vendor_token, "GitHub", "server-to-server token", "ghs_", 30},
    {Family::vendor_token, "GitHub", "refresh token", "ghr_", 30},
    {Family::vendor_token, "GitHub", "fine-grained personal access token", "github_pat_", 30},
    {Family::vendor_token, "Slack", "bot token", "xoxb-", 20},
    {Family::vendor_token, "Slack", "user token", "xoxp-", 20},
    {Family::vendor_token, "Slack", "workspace app access token", "xoxa-", 20},
    {Family::vendor_token, "Slack", "app-level token", "xapp-", 20},
    {Family::vendor_token, "GitLab", "personal access token", "glpat-", 18},
    {Family::vendor_token, "Google", "API key", "AIza", 30},
    {Family::vendor_token, "Google", "OAuth 2.0 access token", "ya29.", 20},
    {Family::vendor_token, "SendGrid", "API key", "SG.", 30},
    {Family::vendor_token, "npm", "access token", "npm_", 30},
    {Family::vendor_token, "DigitalOcean", "personal access token", "dop_v1_", 30},
    {Family::vendor_token, "Shopify", "app access token", "shpat_", 28},
    {Family::vendor_token, "Hugging Face", "access token", "hf_", 30},
    {Family::vendor_token, "Anthropic", "API key", "sk-ant-api", 20},
    // AWS identifiers are 18 to 22 bytes in all, so the rest is at least 14.
    {Family::aws_identifier, "AWS", "long-term access key id", "AKIA", 14},
    {Family::aws_identifier, "AWS", "temporary (session) access key id", "ASIA", 14},
    {Family::aws_identifier, "AWS", "role id", "AROA", 14},
    {Family::aws_identifier, "AWS", "user id", "AIDA", 14},
    {Family::aws_identifier, "AWS", "managed policy id", "ANPA", 14},
}};

}  // namespace

std::span<const CredentialPrefix> credential_prefixes() noexcept { return kPrefixes; }

}  // namespace vesk_store::secrets
