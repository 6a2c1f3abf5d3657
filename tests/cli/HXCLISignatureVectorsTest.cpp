#include "HXAmazonS3HeaderDynamicValue.h"
#include "HXAmazonS3SignatureParameterDynamicValue.h"
#include "HXDynamicString.h"
#include "HXDynamicValueEngine.h"
#include "HXOAuth1HeaderDynamicValue.h"
#include "HXOAuth1SignatureDynamicValue.h"
#include "HXURLEncodingDynamicValue.h"

#include "HXCLITestRunner.h"

#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// Published OAuth 1.0 and Amazon S3 (signature version 2) examples,
// reproduced end to end: each request is written into a document with
// "kea-cli add" (signature tokens in their stored form, nonce and timestamp
// as the example's fixed texts) and read back with "kea-cli show", which
// assembles the request as sending would.

namespace {

QString archived(const QString &before, const HXDynamicValuePtr &value, const QString &after = QString())
{
    HXDynamicString string(before);
    string.appendDynamicValue(value);
    string.append(after);
    return HXDynamicValueEngine::archiveAttributedString(string);
}

class CLISignatureVectorsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        ASSERT_EQ(run({QStringLiteral("new"), file}), QString());
    }

    // Runs kea-cli; its output, or a failure.
    QString run(const QStringList &arguments)
    {
        const HXCLIRun result = HXRunCLI(arguments);
        EXPECT_EQ(result.status, 0) << result.err.constData();
        return QString::fromUtf8(result.out);
    }

    // Adds a request and returns what "kea-cli show" prints for it.
    QString addAndShow(const QString &name, const QString &method, const QString &url, const QStringList &headers,
                       const QString &body = QString())
    {
        QStringList arguments = {QStringLiteral("add"),      file,   QStringLiteral("--name"), name,
                                 QStringLiteral("--method"), method, QStringLiteral("--url"),  url};
        for (const QString &header : headers)
            arguments << QStringLiteral("--header") << header;
        if (!body.isEmpty())
            arguments << QStringLiteral("--body") << body;
        run(arguments);
        return run({QStringLiteral("show"), file, name});
    }

    QTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("signatures.kea"));
};

std::shared_ptr<HXOAuth1HeaderDynamicValue> oauthHeader(const QString &consumerKey, const QString &consumerSecret,
                                                        const QString &token, const QString &tokenSecret,
                                                        const QString &nonce, const QString &timestamp)
{
    auto value = HXDynamicValue::make<HXOAuth1HeaderDynamicValue>();
    value->setConsumerKey(consumerKey);
    value->setConsumerSecret(consumerSecret);
    value->setToken(token);
    value->setTokenSecret(tokenSecret);
    value->setNonce(nonce);
    value->setTimestamp(timestamp);
    return value;
}

template <typename Kind>
std::shared_ptr<Kind> s3Value()
{
    // Amazon's example credentials.
    auto value = HXDynamicValue::make<Kind>();
    value->setAccessKeyId(QStringLiteral("AKIAIOSFODNN7EXAMPLE"));
    value->setSecretAccessKeyId(QStringLiteral("wJalrXUtnFEMI/K7MDENG/bPxRfiCYEXAMPLEKEY"));
    return value;
}

} // namespace

// RFC 5849, section 1.2: temporary and token credentials (the protected
// resource request is signed in HXOAuth1SigningTest). The Authorization
// header is written by hand with the signature value in place of
// oauth_signature; realm is not signed.
TEST_F(CLISignatureVectorsTest, RFC5849Section12)
{
    struct Example
    {
        QString name, method, url, parameters, consumerSecret, tokenSecret, signature;
    };
    const QList<Example> examples = {
        {QStringLiteral("initiate"), QStringLiteral("POST"), QStringLiteral("https://photos.example.net/initiate"),
         QStringLiteral("oauth_consumer_key=\"dpf43f3p2l4k3l03\", oauth_signature_method=\"HMAC-SHA1\", "
                        "oauth_timestamp=\"137131200\", oauth_nonce=\"wIjqoS\", "
                        "oauth_callback=\"http%3A%2F%2Fprinter.example.com%2Fready\""),
         QStringLiteral("kd94hf93k423kf44"), QString(), QStringLiteral("74KNZJeDHnMBp0EMJ9ZHt%2FXKycU%3D")},
        {QStringLiteral("token"), QStringLiteral("POST"), QStringLiteral("https://photos.example.net/token"),
         QStringLiteral("oauth_consumer_key=\"dpf43f3p2l4k3l03\", oauth_token=\"hh5s93j4hdidpola\", "
                        "oauth_signature_method=\"HMAC-SHA1\", oauth_timestamp=\"137131201\", "
                        "oauth_nonce=\"walatlh\", oauth_verifier=\"hfdp7dh39dks9884\""),
         QStringLiteral("kd94hf93k423kf44"), QStringLiteral("hdhd0244k9j7ao03"),
         QStringLiteral("gKgrFCywp7rO0OXSjdot%2FIHF7IU%3D")},
    };
    for (const Example &example : examples) {
        SCOPED_TRACE(example.name.toStdString());
        auto signature = HXDynamicValue::make<HXOAuth1SignatureDynamicValue>();
        signature->setConsumerSecret(example.consumerSecret);
        signature->setTokenSecret(example.tokenSecret);
        const QString before =
            QLatin1String("OAuth realm=\"Photos\", ") + example.parameters + QLatin1String(", oauth_signature=\"");
        const QString shown =
            addAndShow(example.name, example.method, example.url,
                       {QLatin1String("Authorization: ") + archived(before, signature, QStringLiteral("\""))});
        EXPECT_TRUE(shown.contains(QLatin1String("  Authorization: ") + before + example.signature + u'"'))
            << shown.toStdString();
    }
}

// The example of OAuth Core 1.0, Appendix A.5 (with
// oauth_version) and Twitter's "Creating a signature" example (query
// parameter and form body), each from one header value. The Twitter body is
// written with the upper-case escapes its base string shows: parameters are
// signed as sent, never re-escaped.
TEST_F(CLISignatureVectorsTest, OAuthHeaderValueExamples)
{
    auto core = oauthHeader(QStringLiteral("dpf43f3p2l4k3l03"), QStringLiteral("kd94hf93k423kf44"),
                            QStringLiteral("nnch734d00sl2jdk"), QStringLiteral("pfkkdhi9sl3r4s00"),
                            QStringLiteral("kllo9940pd9333jh"), QStringLiteral("1191242096"));
    core->setAdditionalParameters(QStringLiteral("realm=\"http://photos.example.net/\""));
    const QString photos =
        addAndShow(QStringLiteral("core"), QStringLiteral("GET"),
                   QStringLiteral("http://photos.example.net/photos?file=vacation.jpg&size=original"),
                   {QLatin1String("Authorization: ") + core->archivedString()});
    EXPECT_TRUE(photos.contains(QStringLiteral(
        "  Authorization: OAuth oauth_consumer_key=\"dpf43f3p2l4k3l03\", oauth_signature_method=\"HMAC-SHA1\", "
        "oauth_timestamp=\"1191242096\", oauth_nonce=\"kllo9940pd9333jh\", oauth_version=\"1.0\", "
        "oauth_token=\"nnch734d00sl2jdk\", oauth_signature=\"tR3%2BTy81lMeYAr%2FFid0kMTYa%2FWM%3D\", "
        "realm=\"http://photos.example.net/\"\n")))
        << photos.toStdString();

    auto twitter = oauthHeader(
        QStringLiteral("xvz1evFS4wEEPTGEFPHBog"), QStringLiteral("kAcSOqF21Fu85e7zjz7ZN2U4ZRhfV3WpwPAoE3Z7kBw"),
        QStringLiteral("370773112-GmHxMAgYyLbNEtIKZeRNFsMKPR9EyMZeS9weJAEb"),
        QStringLiteral("LswwdoUaIvS8ltyTt5jkRh4J50vUPVVHtR2YPi5kE"),
        QStringLiteral("kYjzVBB8Y0ZFabxSWbWovY3uYSQ2pTgmZeNu2VS4cg"), QStringLiteral("1318622958"));
    const QString update =
        addAndShow(QStringLiteral("twitter"), QStringLiteral("POST"),
                   QStringLiteral("https://api.twitter.com/1.1/statuses/update.json?include_entities=true"),
                   {QStringLiteral("Content-Type: application/x-www-form-urlencoded"),
                    QLatin1String("Authorization: ") + twitter->archivedString()},
                   QStringLiteral("status=Hello%20Ladies%20%2B%20Gentlemen%2C%20a%20signed%20OAuth%20request%21"));
    EXPECT_TRUE(update.contains(QStringLiteral("oauth_signature=\"hCtSmYh%2BiHYCEqBWrE7C7hYmtUk%3D\"\n")))
        << update.toStdString();
}

// Amazon's signature version 2 Upload example for S3 (the other published
// examples are checked on plain values in HXAmazonS3SigningTest): the
// Authorization header value signs the request without itself.
TEST_F(CLISignatureVectorsTest, AmazonS3HeaderExample)
{
    // The service joins repeated x-amz- headers with commas; the two
    // reviewers are written as that one joined header here.
    const QString shown = addAndShow(
        QStringLiteral("upload"), QStringLiteral("PUT"),
        QStringLiteral("http://static.johnsmith.net:8080/db-backup.dat.gz"),
        {QStringLiteral("User-Agent: curl/7.15.5"), QStringLiteral("Date: Tue, 27 Mar 2007 21:06:08 +0000"),
         QStringLiteral("x-amz-acl: public-read"), QStringLiteral("content-type: application/x-download"),
         QStringLiteral("Content-MD5: 4gJE4saaMU4BqNR0kLY+lw=="),
         QStringLiteral("X-Amz-Meta-ReviewedBy: joe@johnsmith.net,jane@johnsmith.net"),
         QStringLiteral("X-Amz-Meta-FileChecksum: 0x02661779"), QStringLiteral("X-Amz-Meta-ChecksumAlgorithm: crc32"),
         QStringLiteral("Content-Disposition: attachment; filename=database.dat"),
         QStringLiteral("Content-Encoding: gzip"), QStringLiteral("Content-Length: 5913339"),
         QLatin1String("Authorization: ") + s3Value<HXAmazonS3HeaderDynamicValue>()->archivedString()});
    EXPECT_TRUE(
        shown.contains(QStringLiteral("  Authorization: AWS AKIAIOSFODNN7EXAMPLE:ilyl83RwaSoYIEdixDQcA4OnAnc=\n")))
        << shown.toStdString();
}

// Query string authentication: the signature value, URL-encoded by a URL
// encoding value around it, stands in the URL it signs, with Expires in the
// date's place.
TEST_F(CLISignatureVectorsTest, AmazonS3QueryStringExample)
{
    auto encode = HXDynamicValue::make<HXURLEncodingDynamicValue>();
    encode->setInput(s3Value<HXAmazonS3SignatureParameterDynamicValue>()->archivedString());
    const QString url = archived(QStringLiteral("http://johnsmith.s3.amazonaws.com/photos/puppy.jpg?AWSAccessKeyId="
                                                "AKIAIOSFODNN7EXAMPLE&Expires=1175139620&Signature="),
                                 encode);
    const QString shown = addAndShow(QStringLiteral("presigned"), QStringLiteral("GET"), url, {});
    EXPECT_TRUE(shown.contains(QStringLiteral("url: http://johnsmith.s3.amazonaws.com/photos/puppy.jpg?AWSAccessKeyId="
                                              "AKIAIOSFODNN7EXAMPLE&Expires=1175139620&Signature="
                                              "NpgCjnDzrM%2BWFzoENXmpNDUsSn8%3D\n")))
        << shown.toStdString();
}

// AWS Signature Version 4 through request assembly, written in the readable
// token form: the suite's post-x-www-form-urlencoded case signs the request as
// sent, without the Authorization header itself.
TEST_F(CLISignatureVectorsTest, AmazonSigV4HeaderThroughAssembly)
{
    const QString token = QStringLiteral(
        "Authorization: {{aws4 AKIDEXAMPLE \"wJalrXUtnFEMI/K7MDENG+bPxRfiCYEXAMPLEKEY\" us-east-1 service}}");
    const QString credential = QStringLiteral(
        "  Authorization: AWS4-HMAC-SHA256 Credential=AKIDEXAMPLE/20150830/us-east-1/service/aws4_request, ");
    const QString form = addAndShow(
        QStringLiteral("post-x-www-form-urlencoded"), QStringLiteral("POST"),
        QStringLiteral("https://example.amazonaws.com/"),
        {QStringLiteral("Content-Type: application/x-www-form-urlencoded"), QStringLiteral("Content-Length: 13"),
         QStringLiteral("X-Amz-Content-Sha256: 9095672bbd1f56dfc5b65f3e153adc8731a4a654192329106275f4c7b24d0b6e"),
         QStringLiteral("X-Amz-Date: 20150830T123600Z"), token},
        QStringLiteral("Param1=value1"));
    EXPECT_TRUE(form.contains(credential +
                              QStringLiteral("SignedHeaders=content-length;content-type;host;"
                                             "x-amz-content-sha256;x-amz-date, Signature="
                                             "d3875051da38690788ef43de4db0d8f280229d82040bfac253562e56c3f20e0b\n")))
        << form.toStdString();
}
