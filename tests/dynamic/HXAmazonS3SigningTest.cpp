#include "HXAmazonS3Signing.h"
#include "HXAmazonS3HeaderDynamicValue.h"
#include "HXAmazonS3SignatureParameterDynamicValue.h"

#include <gtest/gtest.h>

// Amazon S3 signature version 2 over plain values, checked against the
// examples of Amazon's "Signing and authenticating REST requests (AWS
// signature version 2)" (bucket "johnsmith", the example credentials below).
// Where Kea's canonicalization differs from the service's on an example, the
// test says so and expects Kea's string to sign.

namespace {

using Headers = HXAmazonS3Signing::HeaderRows;

const QString accessKeyId = QStringLiteral("AKIAIOSFODNN7EXAMPLE");
const QString secret = QStringLiteral("wJalrXUtnFEMI/K7MDENG/bPxRfiCYEXAMPLEKEY");

} // namespace

// The published header examples (each with its Date alone), and the Upload
// example: Content-MD5 and a lower-case content-type header, a CNAME bucket
// with a port, and x-amz- headers in mixed case. The service joins repeated
// x-amz- headers with commas; the two reviewers are written as that one
// joined header here. (HXCLISignatureVectorsTest signs one of them end to end
// through a stored document.)
TEST(HXAmazonS3Signing, PublishedHeaderExamples)
{
    struct Example
    {
        const char *method, *url;
        Headers headers;
        const char *signature;
    };
    const auto date = [](const char *value) {
        return std::pair<QString, QString>(QStringLiteral("Date"), QLatin1String(value));
    };
    const Example examples[] = {
        {"GET",
         "http://johnsmith.s3.amazonaws.com/photos/puppy.jpg",
         {date("Tue, 27 Mar 2007 19:36:42 +0000")},
         "bWq2s1WEIj+Ydj0vQ697zp+IXMU="},
        {"PUT",
         "http://johnsmith.s3.amazonaws.com/photos/puppy.jpg",
         {{QStringLiteral("Content-Type"), QStringLiteral("image/jpeg")},
          {QStringLiteral("Content-Length"), QStringLiteral("94328")},
          date("Tue, 27 Mar 2007 21:15:45 +0000")},
         "MyyxeRY7whkBe+bq8fHCL/2kKUg="},
        {"GET",
         "http://johnsmith.s3.amazonaws.com/?prefix=photos&max-keys=50&marker=puppy",
         {{QStringLiteral("User-Agent"), QStringLiteral("Mozilla/5.0")}, date("Tue, 27 Mar 2007 19:42:41 +0000")},
         "htDYFYduRNen8P9ZfE/s9SuKy0U="},
        {"GET",
         "http://johnsmith.s3.amazonaws.com/?acl",
         {date("Tue, 27 Mar 2007 19:44:46 +0000")},
         "c2WLPFtWHVgbEmeEG93a4cG37dM="},
        {"GET", "http://s3.amazonaws.com/", {date("Wed, 28 Mar 2007 01:29:59 +0000")}, "qGdzdERIC03wnaRNKh6OqZehG9s="},
        {"DELETE",
         "http://s3.amazonaws.com/johnsmith/photos/puppy.jpg",
         {{QStringLiteral("User-Agent"), QStringLiteral("dotnet")}, date("Tue, 27 Mar 2007 21:20:26 +0000")},
         "lx3byBScXR6KzyMaifNkardMwNk="},
        {"PUT",
         "http://static.johnsmith.net:8080/db-backup.dat.gz",
         {{QStringLiteral("User-Agent"), QStringLiteral("curl/7.15.5")},
          date("Tue, 27 Mar 2007 21:06:08 +0000"),
          {QStringLiteral("x-amz-acl"), QStringLiteral("public-read")},
          {QStringLiteral("content-type"), QStringLiteral("application/x-download")},
          {QStringLiteral("Content-MD5"), QStringLiteral("4gJE4saaMU4BqNR0kLY+lw==")},
          {QStringLiteral("X-Amz-Meta-ReviewedBy"), QStringLiteral("joe@johnsmith.net,jane@johnsmith.net")},
          {QStringLiteral("X-Amz-Meta-FileChecksum"), QStringLiteral("0x02661779")},
          {QStringLiteral("X-Amz-Meta-ChecksumAlgorithm"), QStringLiteral("crc32")},
          {QStringLiteral("Content-Disposition"), QStringLiteral("attachment; filename=database.dat")},
          {QStringLiteral("Content-Encoding"), QStringLiteral("gzip")},
          {QStringLiteral("Content-Length"), QStringLiteral("5913339")}},
         "ilyl83RwaSoYIEdixDQcA4OnAnc="},
    };
    for (const Example &example : examples) {
        SCOPED_TRACE(example.url);
        EXPECT_EQ(
            HXAmazonS3Signing::amazonS3AuthorizationHeaderWithAccessKeyId(
                accessKeyId, secret, QUrl(QLatin1String(example.url)), QLatin1String(example.method), example.headers),
            QLatin1String("AWS AKIAIOSFODNN7EXAMPLE:") + QLatin1String(example.signature));
    }
    EXPECT_EQ(HXAmazonS3Signing::amazonS3StringToSignWithURL(QUrl(QLatin1String(examples[6].url)),
                                                             QStringLiteral("PUT"), examples[6].headers, false),
              QStringLiteral("PUT\n4gJE4saaMU4BqNR0kLY+lw==\napplication/x-download\nTue, 27 Mar 2007 21:06:08 +0000\n"
                             "x-amz-acl:public-read\nx-amz-meta-checksumalgorithm:crc32\n"
                             "x-amz-meta-filechecksum:0x02661779\n"
                             "x-amz-meta-reviewedby:joe@johnsmith.net,jane@johnsmith.net\n"
                             "/static.johnsmith.net/db-backup.dat.gz"));
}

// Query string authentication: Expires takes the date's place; the
// published Signature parameter is NpgCjnDzrM%2BWFzoENXmpNDUsSn8%3D, the
// URL-encoding of the value below. The Date header is not signed.
TEST(HXAmazonS3Signing, PublishedQueryStringExample)
{
    const QUrl url(QStringLiteral("http://johnsmith.s3.amazonaws.com/photos/puppy.jpg?AWSAccessKeyId="
                                  "AKIAIOSFODNN7EXAMPLE&Expires=1175139620&Signature="));
    const Headers headers = {{QStringLiteral("Date"), QStringLiteral("Mon, 26 Mar 2007 19:37:58 +0000")}};
    EXPECT_EQ(HXAmazonS3Signing::amazonS3StringToSignWithURL(url, QStringLiteral("GET"), headers, true),
              QStringLiteral("GET\n\n\n1175139620\n/johnsmith/photos/puppy.jpg"));
    EXPECT_EQ(HXAmazonS3Signing::amazonS3SignatureWithURL(url, QStringLiteral("GET"), headers, secret, true),
              QStringLiteral("NpgCjnDzrM+WFzoENXmpNDUsSn8="));
    // Without an Expires parameter the date line is empty.
    EXPECT_EQ(HXAmazonS3Signing::amazonS3StringToSignWithURL(QUrl(QStringLiteral("http://s3.amazonaws.com/b/k")),
                                                             QStringLiteral("GET"), headers, true),
              QStringLiteral("GET\n\n\n\n/b/k"));
}

// The Delete example sends Date and x-amz-date and signs the x-amz-date
// value in the date line. Kea empties the date line when x-amz-date is
// present and signs it as an x-amz- header instead, so its string to sign
// (and signature) differ; sent with a Date header alone the published
// signature reproduces.
TEST(HXAmazonS3Signing, PublishedDeleteExampleWithXAmzDate)
{
    const QUrl url(QStringLiteral("http://s3.amazonaws.com/johnsmith/photos/puppy.jpg"));
    const Headers headers = {{QStringLiteral("User-Agent"), QStringLiteral("dotnet")},
                             {QStringLiteral("Date"), QStringLiteral("Tue, 27 Mar 2007 21:20:27 +0000")},
                             {QStringLiteral("x-amz-date"), QStringLiteral("Tue, 27 Mar 2007 21:20:26 +0000")}};
    EXPECT_EQ(HXAmazonS3Signing::amazonS3StringToSignWithURL(url, QStringLiteral("DELETE"), headers, false),
              QStringLiteral("DELETE\n\n\n\nx-amz-date:Tue, 27 Mar 2007 21:20:26 +0000\n/johnsmith/photos/puppy.jpg"));
    EXPECT_NE(HXAmazonS3Signing::amazonS3SignatureWithURL(url, QStringLiteral("DELETE"), headers, secret, false),
              QStringLiteral("lx3byBScXR6KzyMaifNkardMwNk="));

    const Headers dateOnly = {{QStringLiteral("Date"), QStringLiteral("Tue, 27 Mar 2007 21:20:26 +0000")}};
    EXPECT_EQ(HXAmazonS3Signing::amazonS3SignatureWithURL(url, QStringLiteral("delete"), dateOnly, secret, false),
              QStringLiteral("lx3byBScXR6KzyMaifNkardMwNk="));
}

// The published Unicode keys example signs the path exactly as written,
// lower-case escapes "%c3" included; Qt's URL alone would upper-case them.
TEST(HXAmazonS3Signing, PublishedUnicodeKeysExampleSignsThePathAsWritten)
{
    const QString text = QStringLiteral("http://s3.amazonaws.com/dictionary/fran%C3%A7ais/pr%c3%a9f%c3%a8re");
    const QUrl url(text);
    const Headers headers = {{QStringLiteral("Date"), QStringLiteral("Wed, 28 Mar 2007 01:49:49 +0000")}};
    EXPECT_EQ(HXAmazonS3Signing::amazonS3StringToSignWithURL(url, QStringLiteral("GET"), headers, false, text),
              QStringLiteral("GET\n\n\nWed, 28 Mar 2007 01:49:49 +0000\n/dictionary/fran%C3%A7ais/pr%c3%a9f%c3%a8re"));
    EXPECT_EQ(HXAmazonS3Signing::amazonS3AuthorizationHeaderWithAccessKeyId(
                  QStringLiteral("AKIAIOSFODNN7EXAMPLE"), QStringLiteral("wJalrXUtnFEMI/K7MDENG/bPxRfiCYEXAMPLEKEY"),
                  url, QStringLiteral("GET"), headers, text),
              QStringLiteral("AWS AKIAIOSFODNN7EXAMPLE:DNEZGsoieTZ92F3bUfSPQcbGmlM="));
}

TEST(HXAmazonS3Signing, ResourceAndAmzHeaderRules)
{
    const auto resource = [](const char *url) {
        return HXAmazonS3Signing::amazonS3CanonicalizedResource(QUrl(QString::fromLatin1(url)));
    };
    EXPECT_EQ(resource("http://Bucket.S3.AmazonAWS.com/photo.jpg"), QStringLiteral("/bucket/photo.jpg"));
    EXPECT_EQ(resource("https://my.dotted.bucket.s3.amazonaws.com/a/b"), QStringLiteral("/my.dotted.bucket/a/b"));
    EXPECT_EQ(resource("http://Media.Example.COM"), QStringLiteral("/media.example.com/"));
    EXPECT_EQ(resource("http://s3.amazonaws.com"), QStringLiteral("/"));
    // Sub-resources by name only, sorted; other parameters are not signed.
    EXPECT_EQ(resource("http://b.s3.amazonaws.com/k?foo=1&acl"), QStringLiteral("/b/k?acl"));
    EXPECT_EQ(resource("http://b.s3.amazonaws.com/k?versionId=3&uploads&acl=x&partNumber=2"),
              QStringLiteral("/b/k?acl&partNumber&uploads&versionId"));
    EXPECT_EQ(resource("http://b.s3.amazonaws.com/k?ACL&versionid=1"), QStringLiteral("/b/k"));

    // Names sorted without regard to case and lower-cased, values as they
    // stand (blanks kept), names differing in case not merged.
    const Headers headers = {{QStringLiteral("X-Amz-Meta-B"), QStringLiteral(" two ")},
                             {QStringLiteral("x-amz-meta-b"), QStringLiteral("three")},
                             {QStringLiteral("x-amz-acl"), QStringLiteral("private")},
                             {QStringLiteral("X-Other"), QStringLiteral("no")}};
    EXPECT_EQ(HXAmazonS3Signing::amazonS3CanonicalizedAmzHeaders(headers),
              QStringLiteral("x-amz-acl:private\nx-amz-meta-b: two \nx-amz-meta-b:three\n"));
    // One line per row: rows of the very same name are neither merged nor
    // replaced by the last one.
    EXPECT_EQ(
        HXAmazonS3Signing::amazonS3CanonicalizedAmzHeaders({{QStringLiteral("x-amz-meta-c"), QStringLiteral("1")},
                                                            {QStringLiteral("x-amz-acl"), QStringLiteral("p")},
                                                            {QStringLiteral("x-amz-meta-c"), QStringLiteral("2")}}),
        QStringLiteral("x-amz-acl:p\nx-amz-meta-c:1\nx-amz-meta-c:2\n"));

    // Text outside ASCII cannot be signed.
    EXPECT_EQ(HXAmazonS3Signing::amazonS3SignatureWithURL(QUrl(QStringLiteral("http://s3.amazonaws.com/")),
                                                          QStringLiteral("GET"), {}, QStringLiteral("s\u00e9cret"),
                                                          false),
              std::nullopt);
}

TEST(HXAmazonS3Signing, ValuesGiveNothingOutsideRequestAssembly)
{
    // Outside request assembly there is no request to sign.
    auto parameter = HXDynamicValue::make<HXAmazonS3SignatureParameterDynamicValue>();
    parameter->setAccessKeyId(accessKeyId);
    parameter->setSecretAccessKeyId(secret);
    EXPECT_EQ(parameter->evaluatedString(), QString());
    auto header = HXDynamicValue::make<HXAmazonS3HeaderDynamicValue>();
    header->setSecretAccessKeyId(secret);
    EXPECT_EQ(header->evaluatedString(), QString());
}
