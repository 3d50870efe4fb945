/*
 * Checks that thumbnails follow their jobs through job_thumbnail, job_picture_file and
 * remove_held_job: kept once made, dropped when the held job is removed, and not kept for a
 * picture that cannot be read.
 */
#include "shop/job_pictures.h"

#include <gtest/gtest.h>

#include "pictures.h"
#include "program_folder.h"
#include "shop/job_pages.h"

namespace {

struct JobPictures : ::testing::Test {
  testsupport::ProgramFolder folder;
  shop::Shop shop;
  // Runs anew for each test, so removing a job in one does not affect the other.
  JobPictures() {
    shop.root = folder.root();
    std::string picture = testsupport::data_url(testsupport::png_bytes(testsupport::make_picture(40, 30, [](int, int) {
      return testsupport::Rgba{0, 0, 255, 255};
    })));
    // 7 held, 8 printed, 9 held with what is no picture.
    folder.sql("insert into printer(id,number,width,height,img,status) values(7,70,40,30,'" + picture +
               "',0),(8,80,40,30,'" + picture + "',1),(9,90,40,30,'x',0)");
  }
};

}  // namespace

TEST_F(JobPictures, AThumbnailIsKeptUntilItsJobIsRemoved) {
  std::string thumb = shop::job_thumbnail(shop, 7);
  EXPECT_EQ(shop.thumbnails.get(7), thumb);
  shop::job_thumbnail(shop, 8);

  // A printed job stays, and so does its thumbnail.
  EXPECT_EQ(shop::remove_held_job(shop, 8), store::HeldRemoval::printed);
  EXPECT_TRUE(shop.thumbnails.get(8));
  EXPECT_EQ(shop::remove_held_job(shop, 7), store::HeldRemoval::removed);
  EXPECT_FALSE(shop.thumbnails.get(7));
  // With both the row and the cached thumbnail gone, a new request throws instead of serving the
  // old picture.
  EXPECT_THROW(shop::job_thumbnail(shop, 7), shop::JobPictureMissing);
  EXPECT_THROW(shop::job_picture_file(shop, 7), shop::JobPictureMissing);
  EXPECT_EQ(shop::remove_held_job(shop, 7), store::HeldRemoval::missing);
}

TEST_F(JobPictures, APictureThatIsNoneGivesNothingAndIsNotKept) {
  // Job 8 shows that a good picture is served, so the failures for job 9 come from its stored
  // text.
  EXPECT_EQ(shop::job_picture_file(shop, 8).type, std::string("image/png"));
  EXPECT_THROW(shop::job_picture_file(shop, 9), shop::JobPictureMissing);
  EXPECT_THROW(shop::job_thumbnail(shop, 9), shop::JobPictureMissing);
  EXPECT_FALSE(shop.thumbnails.get(9));
}
