#include "HXAmazonS3HeaderDynamicValue.h"
#include "HXAmazonS3SignatureParameterDynamicValue.h"

#include <gtest/gtest.h>

// The two Amazon S3 values. Their signing of a request runs
// end to end through kea-cli with Amazon's published examples in
// HXCLISignatureVectorsTest.

TEST(HXAmazonS3DynamicValues, NothingOutsideRequestAssembly)
{
    // Outside request assembly there is no request to sign.
    auto parameter = HXDynamicValue::make<HXAmazonS3SignatureParameterDynamicValue>();
    parameter->setAccessKeyId(QStringLiteral("AKIAIOSFODNN7EXAMPLE"));
    parameter->setSecretAccessKeyId(QStringLiteral("secret"));
    EXPECT_EQ(parameter->evaluatedString(), QString());
    auto header = HXDynamicValue::make<HXAmazonS3HeaderDynamicValue>();
    header->setSecretAccessKeyId(QStringLiteral("secret"));
    EXPECT_EQ(header->evaluatedString(), QString());
}
